#pragma once
// The length of the printed page for a slip of a given height.
#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace morvat {

inline constexpr double kMaxContentHeightMm = 2000;
inline constexpr double kMinContentHeightMm = 30;  // a shorter slip still gets a 35 mm page
inline constexpr double kCutterAllowanceMm = 5;

// A content height in millimetres to the page length in tenths of a millimetre:
// ceil((max(h, 30) + 5) x 10), so 350 to 20050 for the heights accepted. Refusals:
//   "content height {h} mm is not a length"    h not positive, or not finite; h in its shortest
//                                               exact decimal form, no exponent (-5, -0, 12.75,
//                                               NaN, inf)
//   "content height {h} mm exceeds 2000 mm"    h written with one decimal (2500.0)
Result<uint32_t, std::string> page_length_from_height(double height_mm);

}  // namespace morvat
