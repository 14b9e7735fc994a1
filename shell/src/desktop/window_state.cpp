/*
 * Loads and saves the main window's geometry as a small JSON file. Reading is all or nothing: one
 * missing, mistyped or out-of-range field rejects the whole state, so a caller doesn't get a
 * half-filled geometry. Writing goes through a temporary file and a rename, so a failed step
 * before the rename leaves the previous file as it was.
 */
#include "desktop/window_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/json.hpp"

namespace morvat {

std::optional<WindowGeometry> read_window_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto main = parsed->find("main");
  if (main == parsed->end() || !main->is_object()) return std::nullopt;
  WindowGeometry g;
  auto int_of = [&](const char* name, int& out) {
    auto it = main->find(name);
    if (it == main->end() || !it->is_number_integer()) return false;
    auto v = it->get<int64_t>();
    // The limits keep the value well inside int before the cast: 1000000 is taken, 1000001 rejects
    // the file. Negative positions are valid, as a screen may lie left of or above the primary
    // one.
    if (v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto max = main->find("maximized");
  if (!int_of("x", g.x) || !int_of("y", g.y) || !int_of("width", g.width) ||
      !int_of("height", g.height) || max == main->end() || !max->is_boolean())
    return std::nullopt;
  g.maximized = max->get<bool>();
  if (g.width <= 0 || g.height <= 0) return std::nullopt;
  return g;
}

Status<std::string> write_window_state(const std::filesystem::path& file,
                                       const WindowGeometry& main) {
  Json doc = {{"main",
               {{"x", main.x},
                {"y", main.y},
                {"width", main.width},
                {"height", main.height},
                {"maximized", main.maximized}}}};
  std::string text = doc.dump(2);
  // In the same folder as the target, because rename() replaces a file atomically only within one
  // file system. The process id keeps two processes from sharing a temporary file.
  std::filesystem::path tmp =
      file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(getpid()));
  auto fail = [&](const char* step) -> Status<std::string> {
    // The reason is taken before unlink(), which may overwrite errno.
    std::string reason = std::string(step) + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return err(reason);
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open");
  size_t done = 0;
  while (done < text.size()) {
    // write() may take fewer bytes than asked, so the loop goes on from `done`: after 60 of 100
    // bytes it asks for the other 40.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("write");
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename; otherwise a power loss could leave the final name on a file whose
  // contents never reached the disk.
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("fsync");
  }
  if (::close(fd) != 0) return fail("close");
  if (::rename(tmp.c_str(), file.c_str()) != 0) return fail("rename");
  return Unit{};
}

}  // namespace morvat
