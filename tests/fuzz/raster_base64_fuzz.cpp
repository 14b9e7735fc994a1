// The raster answer's decoding: the strict base64 decoder and MonoBitmap::from_packed (the
// body shared with the core, raster_fuzz_one_input), and for any text the decoder accepts,
// encoding the bytes again gives the text back (exactly one text per byte string).
#include <string>

#include "core/base64.hpp"
#include "core/print/raster.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

namespace {

std::string encode_base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t n = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  raster_fuzz_one_input(data, size);
  const std::string_view text = fuzz::text_of(data, size);
  auto decoded = decode_base64_strict(text);
  if (decoded) {
    fuzz::require(encode_base64(*decoded) == text, "two texts decode to the same bytes");
  }
  return 0;
}
