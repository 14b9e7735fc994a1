/*
 * Reads the system's real-time clock and cuts it down to whole milliseconds, answering 0 also when
 * the read fails.
 */
#include "core/clock.hpp"

#include <ctime>

namespace morvat {

uint64_t unix_time_ms() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace morvat
