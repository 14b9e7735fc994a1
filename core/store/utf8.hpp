#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/text.hpp"

namespace morvat {

// Whether every byte sequence of `s` is a valid UTF-8 character.
// Every stored text is read through this; most are ASCII, passed over eight bytes at a time.
inline bool is_valid_utf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (pos + 8 <= s.size()) {
      uint64_t word;
      std::memcpy(&word, s.data() + pos, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        pos += 8;
        continue;
      }
    }
    if (!next_code_point(s, pos)) return false;
  }
  return true;
}

}  // namespace morvat
