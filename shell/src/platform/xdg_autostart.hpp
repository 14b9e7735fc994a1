#pragma once
// Start with the system: the per-user XDG autostart entry
// {config home}/autostart/morvat-pos.desktop ($XDG_CONFIG_HOME, else ~/.config), whose Exec
// line is the program's absolute path, quoted by the Desktop Entry rules, and "--autostart".
// Never a machine-wide entry.
#include <filesystem>
#include <optional>
#include <string>

#include "ports/autostart.hpp"

namespace morvat {

inline constexpr const char* kAutostartFileName = "morvat-pos.desktop";

// The user's config home; none when neither XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> user_config_home();

// The Exec value for the program: the path as one quoted argument, then "--autostart".
std::string autostart_exec_line(const std::filesystem::path& program);
// The whole entry.
std::string autostart_entry_text(const std::filesystem::path& program);

class XdgAutostart : public AutostartControl {
 public:
  // `config_home` none: every operation fails with "no user config folder (HOME is not set)".
  XdgAutostart(std::optional<std::filesystem::path> config_home, std::filesystem::path program);

  Result<bool, std::string> is_enabled() override;
  Status<std::string> set_enabled(bool enabled) override;

  std::optional<std::filesystem::path> entry_path() const;

 private:
  std::optional<std::filesystem::path> config_home_;
  std::filesystem::path program_;
};

}  // namespace morvat
