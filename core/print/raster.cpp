/*
 * Takes the copies of a raster answer from base64 text to shared bitmaps, or to the one message
 * that explains the refusal. decode_copy judges a copy by itself; accept_raster_copies then holds
 * the whole set against the job's count and paper. The fuzz body drives the same decoder and
 * bitmap check with arbitrary bytes.
 */
#include "core/print/raster.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/base64.hpp"

namespace morvat {

uint32_t slip_width_dots(Paper paper) { return paper == Paper::Mm58 ? 384 : 576; }

namespace {

// Errors are flattened to text here: those of CoreError arrive with their "invalid input: "
// prefix, while the decoder's text gets its own.
Result<MonoBitmap, std::string> decode_copy(const RasterCopy& copy) {
  if (copy.data.size() > kMaxRasterDataChars) {
    return err(CoreError::invalid_input("raster data of " + std::to_string(copy.data.size()) +
                                        " characters exceeds the limit of " +
                                        std::to_string(kMaxRasterDataChars) + " characters")
                   .message());
  }
  auto bytes = decode_base64_strict(copy.data);
  if (!bytes) return err("raster data is not base64: " + bytes.error());
  auto bitmap = MonoBitmap::from_packed(copy.width, copy.height, std::move(bytes).value());
  if (!bitmap) return err(bitmap.error().message());
  return std::move(bitmap).value();
}

}  // namespace

Result<RasterCopies, std::string> accept_raster_copies(const std::vector<RasterCopy>& copies,
                                                       uint32_t job_copies, Paper paper) {
  auto bitmaps = std::make_shared<std::vector<MonoBitmap>>();
  // The reservation is capped because the length of the list comes from the caller; a longer list
  // is still decoded and counted below.
  bitmaps->reserve(std::min<size_t>(copies.size(), kMaxRasterCopies));
  for (const RasterCopy& copy : copies) {
    auto bitmap = decode_copy(copy);
    if (!bitmap) return err(std::move(bitmap).error());
    bitmaps->push_back(std::move(bitmap).value());
  }
  // Counting comes after decoding, so a bad copy is reported ahead of a wrong count: three copies
  // for a job of two, the first 700 dots wide, give the width message.
  const size_t received = bitmaps->size();
  if (received != job_copies) {
    return err(std::to_string(received) + " copies rendered for a job of " +
               std::to_string(job_copies));
  }
  // The count already equals job_copies here, so this bounds the job itself: seven copies for a
  // job of seven pass the check above and stop here, as do none for a job of zero.
  if (received < 1 || received > kMaxRasterCopies) {
    return err(CoreError::invalid_input("a raster job has 1..=" + std::to_string(kMaxRasterCopies) +
                                        " copies, got " + std::to_string(received))
                   .message());
  }
  const uint32_t dots = slip_width_dots(paper);
  for (const MonoBitmap& b : *bitmaps) {
    if (b.width() != dots) {
      return err(CoreError::invalid_input("raster width " + std::to_string(b.width()) +
                                          " does not match the " + paper_text(paper) +
                                          " mm slip (" + std::to_string(dots) + " dots)")
                     .message());
    }
  }
  // Only the pointer is converted to its const form; the bitmaps stay where they were built.
  return RasterCopies(std::move(bitmaps));
}

int raster_fuzz_one_input(const uint8_t* bytes, size_t size) {
  if (size < 4) return 0;
  // Both sizes are read high byte first, so the bytes 1 and 128 mean 384.
  const uint32_t width = uint32_t{bytes[0]} << 8 | bytes[1];
  const uint32_t height = uint32_t{bytes[2]} << 8 | bytes[3];
  const std::string_view text(reinterpret_cast<const char*>(bytes + 4), size - 4);
  auto decoded = decode_base64_strict(text);
  if (!decoded) return 0;
  // Refused input is a normal end, but a broken promise aborts, which is how a fuzzer notices it.
  // This check must precede the move of the decoded bytes below.
  if (decoded->size() > base64_decoded_capacity(text.size()) || text.size() % 4 != 0) std::abort();
  auto bitmap = MonoBitmap::from_packed(width, height, std::move(decoded).value());
  if (!bitmap) return 0;
  const uint32_t row = bitmap->row_bytes();
  if (bitmap->data().size() != size_t{row} * bitmap->height()) std::abort();
  if (const uint32_t used = width % 8; used != 0) {
    // The complement of the mask used in from_packed: for width 10 it is 0x3F, the six bits that
    // must be clear.
    const auto spare = static_cast<uint8_t>(0xFF >> used);
    for (uint32_t r = 0; r < bitmap->height(); ++r) {
      if (bitmap->data()[size_t{r} * row + row - 1] & spare) std::abort();
    }
  }
  return 0;
}

}  // namespace morvat
