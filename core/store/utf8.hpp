#pragma once
#include <string_view>

#include "core/text.hpp"

namespace morvat {

// Whether every byte sequence of `s` is a valid UTF-8 character.
inline bool is_valid_utf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (!next_code_point(s, pos)) return false;
  }
  return true;
}

}  // namespace morvat
