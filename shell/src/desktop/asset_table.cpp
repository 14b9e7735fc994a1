#include "desktop/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace morvat {

std::optional<std::string> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!st) return std::nullopt;
  // The buffer starts at the compressed length and grows as the stream asks for room.
  std::string out(std::max<size_t>(stream.size(), 64), '\0');
  size_t used = 0;
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  size_t avail_in = stream.size();
  for (;;) {
    size_t avail_out = out.size() - used;
    uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data()) + used;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in,
                                                          &avail_out, &next_out, nullptr);
    used = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(used);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // error, or the input ended before the stream did
  }
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  const AssetEntry* end = entries_ + count_;
  const AssetEntry* it = std::lower_bound(
      entries_, end, key, [](const AssetEntry& e, std::string_view k) { return std::string_view(e.key) < k; });
  if (it == end || std::string_view(it->key) != key) return std::nullopt;
  return brotli_decode(stored(static_cast<size_t>(it - entries_)));
}

}  // namespace morvat
