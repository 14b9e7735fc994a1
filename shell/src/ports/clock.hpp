#pragma once
// Port: the wall clock. Every "now" of the shell (command bodies, loops, cookie expiry, log
// lines) is read from the one Clock that the composition root puts into ShellCore, so a test
// sets the time instead of waiting for it. The adapter is platform/system_clock.hpp.
#include <cstdint>

namespace morvat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 UTC. May be called from any thread.
  virtual int64_t now_ms() const = 0;
};

}  // namespace morvat
