/*
 * Decodes base64 in two passes over the text. The first checks symbols, padding and spare bits and
 * returns the refusal text at the first problem; the second turns the data symbols into bytes and
 * needs no checks of its own. Both look symbols up in one table built at compile time.
 */
#include "core/base64.hpp"

#include <algorithm>
#include <array>

namespace morvat {

namespace {

// Real symbols have the values 0 to 63, so a negative number cannot be mistaken for one.
constexpr int8_t kNotSymbol = -1;

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kNotSymbol;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kTable = make_table();

// char may be signed; without the cast, bytes from 0x80 up would give an index outside the table.
int8_t symbol_value(char c) { return kTable[static_cast<uint8_t>(c)]; }

std::string invalid_symbol(char c, size_t offset) {
  return "Invalid symbol " + std::to_string(static_cast<uint8_t>(c)) + ", offset " +
         std::to_string(offset) + ".";
}

}  // namespace

Result<std::vector<uint8_t>, std::string> decode_base64_strict(std::string_view text) {
  const size_t n = text.size();
  const size_t first_pad = std::min(text.find('='), n);  // the number of data symbols
  for (size_t i = 0; i < first_pad; ++i) {
    if (symbol_value(text[i]) == kNotSymbol) return err(invalid_symbol(text[i], i));
  }
  if (first_pad < n) {
    for (size_t i = first_pad + 1; i < n; ++i) {
      if (text[i] == '=') continue;
      // Data after the padding: the padding came too early, unless the byte is no symbol at all.
      if (symbol_value(text[i]) == kNotSymbol) return err(invalid_symbol(text[i], i));
      return err(invalid_symbol('=', first_pad));
    }
    // A group's first two symbols always carry data.
    if (first_pad % 4 < 2) return err(invalid_symbol('=', first_pad));
  }
  const size_t rest = first_pad % 4;  // symbols of the last, short group
  // One symbol holds 6 bits, too few for a byte. With padding after it, it was already refused
  // above.
  if (rest == 1) return err("Invalid input length: " + std::to_string(first_pad));
  if (rest > 0) {
    const char last = text[first_pad - 1];
    // Two symbols hold 12 bits for one byte, leaving 4 spare; three hold 18 for two bytes, leaving
    // 2. In "TR==", R is 17 and 17 & 0x0F is 1, so it is refused; Q is 16 and passes.
    const int spare_mask = rest == 2 ? 0x0F : 0x03;
    if ((symbol_value(last) & spare_mask) != 0) {
      return err("Invalid last symbol " + std::to_string(static_cast<uint8_t>(last)) +
                 ", offset " + std::to_string(first_pad - 1) + ".");
    }
  }
  // Everything from first_pad on is known to be "=" by now, so the difference counts the padding.
  const size_t pads = n - first_pad;
  if (pads != (rest == 0 ? 0 : 4 - rest)) return err(std::string("Invalid padding"));

  std::vector<uint8_t> out;
  out.reserve(base64_decoded_capacity(n));
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < first_pad; ++i) {
    // For "TQ==", T is 19 and Q is 16: bits becomes 19 * 64 + 16 = 1232 with 12 held, and 1232 >>
    // 4 gives 77, "M".
    bits = (bits << 6) | static_cast<uint32_t>(symbol_value(text[i]));
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<uint8_t>(bits >> held));
      // Drops the bits already written out; at most 12 are ever in use, so the shift cannot
      // overflow.
      bits &= (1u << held) - 1;
    }
  }
  return out;
}

}  // namespace morvat
