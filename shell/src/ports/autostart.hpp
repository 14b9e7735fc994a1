#pragma once
// Port: the per-user entry that starts the program when the user signs in. The adapter is
// platform/xdg_autostart.hpp.
#include <string>

#include "core/result.hpp"

namespace morvat {

class AutostartControl {
 public:
  virtual ~AutostartControl() = default;
  // Whether the entry is there now (the machine's real state, not a remembered one).
  virtual Result<bool, std::string> is_enabled() = 0;
  virtual Status<std::string> set_enabled(bool enabled) = 0;
};

}  // namespace morvat
