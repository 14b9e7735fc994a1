#pragma once
// Small text rules shared by every module. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

// "A".."Z" lowered; every other byte unchanged.
std::string lowercase_ascii_text(std::string_view text);

// The first `max_chars` characters, cut on whole UTF-8 sequences; nothing is appended.
// Invalid bytes count as one character each.
std::string truncate_chars(std::string_view text, size_t max_chars);

// Decodes one UTF-8 character at `pos`; answers the code point and advances `pos`.
// Answers nothing (and advances by one byte) for an invalid sequence.
std::optional<uint32_t> next_code_point(std::string_view text, size_t& pos);

// U+0000..U+001F and U+007F..U+009F.
inline bool is_control_code_point(uint32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

// The identifier rule: 1 to 128 UTF-8 bytes, no control character.
// INVALID_INPUT "{field} must be 1..=128 bytes" or "{field} contains control characters".
Status<CoreError> check_identifier(std::string_view field, std::string_view value);
inline constexpr size_t kMaxIdentifierBytes = 128;

// 36 bytes, "-" at 8, 13, 18 and 23, a hexadecimal digit (either case) elsewhere.
bool is_hyphenated_uuid(std::string_view text);

}  // namespace morvat

namespace morvat {

// Percent-encodes every byte of the UTF-8 text except the unreserved characters of RFC 3986
// (A-Z, a-z, 0-9, "-", ".", "_", "~") and the bytes in `keep`; "%" and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view keep = {});

}  // namespace morvat
