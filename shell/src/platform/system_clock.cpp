/*
 * Implements the Clock port over unix_time_ms(); the shared instance is built on the first
 * system_clock() call.
 */
#include "platform/system_clock.hpp"

#include "core/clock.hpp"

namespace morvat {

int64_t SystemClock::now_ms() const { return static_cast<int64_t>(unix_time_ms()); }

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace morvat
