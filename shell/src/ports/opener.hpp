#pragma once
// Port: opens a URL in the user's default browser, or shows a file in the file manager. The
// adapter is platform/xdg_opener.hpp. Errors are the reason text.
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace morvat {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status<std::string> open_url(const std::string& url) = 0;
  virtual Status<std::string> reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace morvat
