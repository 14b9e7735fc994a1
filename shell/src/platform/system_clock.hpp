#pragma once
// The Clock adapter: the system's real-time clock (clock_gettime CLOCK_REALTIME).
#include <memory>

#include "ports/clock.hpp"

namespace morvat {

class SystemClock : public Clock {
 public:
  int64_t now_ms() const override;
};

// One shared instance.
std::shared_ptr<const Clock> system_clock();

}  // namespace morvat
