/*
 * Walks UTF-8 text one character at a time, and applies plain byte rules where decoding is not
 * needed. Truncation and the identifier check both loop over next_code_point and end because it
 * moves `pos` forward on every call, even for invalid input. The functions share no state.
 */
#include "core/text.hpp"

namespace morvat {

std::string lowercase_ascii_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `pos` must be below s.size(), since the first byte is read unchecked. Failure consumes one byte
// only, so the byte after a broken lead is tried as a start of its own.
std::optional<uint32_t> next_code_point(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int len = 0;
  uint32_t cp = 0;
  if (b0 < 0x80) { pos += 1; return b0; }
  // The lead byte gives the length and the top bits; each continuation byte adds six. D8 A8 gives
  // 0x18, then 0x18 << 6 | 0x28 = U+0628.
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
  else { pos += 1; return std::nullopt; }
  if (pos + len > s.size()) { pos += 1; return std::nullopt; }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) { pos += 1; return std::nullopt; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length: C0 AF decodes to 0x2F, below the two-byte minimum 0x80, and is
  // refused.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    pos += 1;
    return std::nullopt;
  }
  pos += len;
  return cp;
}

std::string truncate_chars(std::string_view text, size_t max_chars) {
  size_t pos = 0, count = 0;
  while (pos < text.size() && count < max_chars) {
    next_code_point(text, pos);
    ++count;
  }
  return std::string(text.substr(0, pos));
}

Status<CoreError> check_identifier(std::string_view field, std::string_view value) {
  if (value.empty() || value.size() > kMaxIdentifierBytes) {
    return err(CoreError::invalid_input(std::string(field) + " must be 1..=" +
                                        std::to_string(kMaxIdentifierBytes) + " bytes"));
  }
  size_t pos = 0;
  while (pos < value.size()) {
    auto cp = next_code_point(value, pos);
    // Controls are tested on code points, not bytes: the letter D9 85 contains byte 0x85, which
    // alone would look like a control.
    if (cp && is_control_code_point(*cp)) {
      return err(CoreError::invalid_input(std::string(field) + " contains control characters"));
    }
  }
  return Unit{};
}

bool is_hyphenated_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace morvat

namespace morvat {

std::string percent_encode(std::string_view text, std::string_view keep) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps c >> 4 within 0..15 for bytes from 0x80 up; 0xD8 becomes "%D8".
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace morvat
