/*
 * Copies well-formed UTF-8 sequences through and puts a replacement mark where a sequence breaks
 * off, in one pass from left to right.
 */
#include "core/http/utf8_lossy.hpp"

namespace morvat {

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    // C0, C1 and F5 to FF start no sequence and fall to the last branch. The narrowed ranges shut
    // out over-long forms, surrogates and values beyond U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b == 0xE0) need = 2, lo = 0xA0;
    else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) need = 2;
    else if (b == 0xED) need = 2, hi = 0x9F;
    else if (b == 0xF0) need = 3, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) need = 3;
    else if (b == 0xF4) need = 3, hi = 0x8F;
    else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= need && i + j < s.size(); ++j) {
      const unsigned char c = s[i + j];
      const unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (c < l || c > h) break;
    }
    if (j == need + 1) {
      out.append(s.substr(i, need + 1));
    } else {
      out.append(kReplacement);  // the valid prefix is one invalid sequence
    }
    // The byte that broke the sequence is not skipped but read again as a start: E2 82 62 gives
    // one mark, then "b".
    i += j;
  }
  return out;
}

}  // namespace morvat
