#pragma once
#include <cstdint>

namespace morvat {

// Wall-clock milliseconds since 1970-01-01 UTC; 0 for a clock set before 1970.
// Every native "now" comes from here.
uint64_t unix_time_ms();

}  // namespace morvat
