#pragma once
// A Clock for tests: it shows the time it was set to until it is set again.
#include <atomic>
#include <cstdint>
#include <memory>

#include "ports/clock.hpp"

namespace morvat::testing_support {

class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t now = 0) : now_(now) {}
  int64_t now_ms() const override { return now_.load(); }
  void set(int64_t now) { now_.store(now); }
  void advance(int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<int64_t> now_;
};

}  // namespace morvat::testing_support
