/*
 * Admits a bitmap only after its width, its height and then its byte count have passed, so a
 * refusal reports the first of these that fails and the clearing of spare bits runs on data of a
 * known size.
 */
#include "core/print/mono_bitmap.hpp"

#include <string>

namespace morvat {

Result<MonoBitmap, CoreError> MonoBitmap::from_packed(uint32_t width, uint32_t height,
                                                      std::vector<uint8_t> data) {
  if (width < 1 || width > kMaxRasterWidth) {
    return err(CoreError::invalid_input("raster width " + std::to_string(width) +
                                        " is outside 1..=" + std::to_string(kMaxRasterWidth)));
  }
  if (height < 1 || height > kMaxRasterHeight) {
    return err(CoreError::invalid_input("raster height " + std::to_string(height) +
                                        " is outside 1..=" + std::to_string(kMaxRasterHeight)));
  }
  // At most 80 x 16000 within the bounds above: no overflow.
  const uint32_t row_bytes = (width + 7) / 8;
  // Width 10 and height 2 give 2 bytes a row and 4 in all; longer data is refused just like
  // shorter data.
  const uint32_t needed = height * row_bytes;
  if (data.size() != needed) {
    return err(CoreError::invalid_input("raster of " + std::to_string(width) + "x" +
                                        std::to_string(height) + " needs " +
                                        std::to_string(needed) + " bytes, got " +
                                        std::to_string(data.size())));
  }
  if (const uint32_t used = width % 8; used != 0) {
    // Width 10 leaves used = 2 and a mask of 0xC0, keeping the two leftmost bits of each row's
    // last byte. Widths divisible by 8 must skip this, as a shift by 8 would give a zero mask and
    // wipe real dots.
    const auto keep = static_cast<uint8_t>(0xFF << (8 - used));
    for (uint32_t row = 0; row < height; ++row) data[size_t{row} * row_bytes + row_bytes - 1] &= keep;
  }
  return MonoBitmap(width, height, std::move(data));
}

}  // namespace morvat
