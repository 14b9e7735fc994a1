/*
 * Turns start-at-sign-in on and off by writing or removing one desktop entry file. The file's
 * presence is the whole state: is_enabled() looks for it and set_enabled() creates or deletes it,
 * with entry_path() giving both the same location. The entry's text is built from the program
 * path, which passes through two layers of escaping in autostart_exec_line().
 */
#include "platform/xdg_autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "core/atomic_file.hpp"

namespace morvat {

namespace fs = std::filesystem;

std::optional<fs::path> user_config_home() {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried next.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return fs::path(x);
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".config";
  return std::nullopt;
}

std::string autostart_exec_line(const fs::path& program) {
  // Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash, and '%' is doubled;
  // the value as a whole is then a desktop-file string, in which '\' itself is escaped again.
  std::string quoted = "\"";
  // First layer, the Exec quoting: $ becomes \$, a backslash becomes two, and % becomes %% so that
  // it is not read as a field code.
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += "\" --autostart";
  std::string value;
  // Second layer, the desktop-file string: \$ from above becomes \\$, and a path's single
  // backslash ends up as four. A raw newline would end the Exec line early, so it is written as
  // \n.
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else value += c;
  }
  return value;
}

std::string autostart_entry_text(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Morvat POS\n"
         "Exec=" + autostart_exec_line(program) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::optional<fs::path> config_home, fs::path program)
    : config_home_(std::move(config_home)), program_(std::move(program)) {}

std::optional<fs::path> XdgAutostart::entry_path() const {
  if (!config_home_) return std::nullopt;
  return *config_home_ / "autostart" / kAutostartFileName;
}

Result<bool, std::string> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) return err(std::string("no user config folder (HOME is not set)"));
  std::error_code ec;
  bool exists = fs::exists(*path, ec);
  // A missing file leaves ec clear and answers false; ec is set only when the check itself fails,
  // for instance on a folder that may not be searched.
  if (ec) return err(path->string() + ": " + ec.message());
  return exists;
}

Status<std::string> XdgAutostart::set_enabled(bool enabled) {
  auto path = entry_path();
  if (!path) return err(std::string("no user config folder (HOME is not set)"));
  if (enabled) {
    // Enabling again rewrites the entry, which brings its Exec line up to the current program
    // path.
    auto s = write_file_atomically(*path, autostart_entry_text(program_));
    if (!s) return err(s.error().message());
    return Unit{};
  }
  std::error_code ec;
  fs::remove(*path, ec);  // a missing entry is no error
  if (ec) return err(path->string() + ": " + ec.message());
  return Unit{};
}

}  // namespace morvat
