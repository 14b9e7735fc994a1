#pragma once
// Opens URLs and reveals files through the desktop's handlers: xdg-open for a URL; the file
// manager's org.freedesktop.FileManager1.ShowItems over D-Bus (dbus-send) for a file, else
// xdg-open on its folder; a file is made absolute first, and one that does not exist is an
// error. Programs are started directly (no shell), with the address as one
// argument, and are not waited for beyond their start.
#include <string>
#include <vector>

#include "ports/opener.hpp"

namespace morvat {

class XdgOpener : public Opener {
 public:
  Status<std::string> open_url(const std::string& url) override;
  Status<std::string> reveal_file(const std::filesystem::path& file) override;
};

// Starts `argv[0]` (looked up in PATH) with the arguments, detached from this process, with
// standard input and output on /dev/null. Answers the exit status when `wait`, else 0 once started.
Result<int, std::string> spawn_program(const std::vector<std::string>& argv, bool wait);

}  // namespace morvat
