#pragma once
#include <string>
#include <string_view>

namespace morvat {

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by one U+FFFD (the
// replacement rule of the WHATWG decoder): valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace morvat
