#pragma once
#include <cstdint>

namespace morvat {

// Wall-clock milliseconds since 1970-01-01 UTC; 0 for a clock set before 1970.
// The shell reads it only through its Clock (shell/src/ports/clock.hpp, the system adapter in
// shell/src/platform/system_clock.cpp), so that tests can set the time.
uint64_t unix_time_ms();

}  // namespace morvat
