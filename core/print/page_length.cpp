/*
 * Refuses heights that are no length or are too long, and turns the rest into whole tenths of a
 * millimetre, rounded up so that the page is never shorter than slip and allowance together.
 */
#include "core/print/page_length.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace morvat {

namespace {

// The shortest decimal that reads back as the same value, never with an exponent.
std::string shortest_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];  // a fixed-notation double has at most 309 integer digits
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string one_decimal(double v) {
  char buf[400];
  const int len = std::snprintf(buf, sizeof buf, "%.1f", v);
  return std::string(buf, len > 0 ? static_cast<size_t>(len) : 0);
}

}  // namespace

Result<uint32_t, std::string> page_length_from_height(double h) {
  // Every comparison with NaN is false, so the negated form catches NaN along with zero and
  // negatives; plain h <= 0 would let it through. Positive infinity is left to isfinite.
  if (!(h > 0) || !std::isfinite(h)) {
    return err("content height " + shortest_decimal(h) + " mm is not a length");
  }
  if (h > kMaxContentHeightMm) {
    return err("content height " + one_decimal(h) + " mm exceeds " +
               shortest_decimal(kMaxContentHeightMm) + " mm");
  }
  // 30.01 becomes 35.01, then 350.1, and rounds up to 351.
  const double tenths = std::ceil((std::max(h, kMinContentHeightMm) + kCutterAllowanceMm) * 10);
  if (tenths <= 0) return 0u;
  // Casting a double beyond the range of uint32_t is undefined, hence the clamps before the cast.
  if (tenths >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(tenths);
}

}  // namespace morvat
