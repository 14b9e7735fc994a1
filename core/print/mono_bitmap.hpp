#pragma once
// One raster copy of a slip: packed 1-bit rows at the printer's dot pitch (8 dots a mm).
//
// Layout: one row per dot line, top first; each row ceil(width / 8) bytes, nothing between
// rows; byte 0 holds the 8 leftmost dots, bit 7 the leftmost; a set bit is black. Bits beyond
// the width in a row's last byte are always clear.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

inline constexpr uint32_t kMaxRasterWidth = 640;     // dots
inline constexpr uint32_t kMaxRasterHeight = 16000;  // rows
// 80 bytes x 16000 rows: the most one copy can hold.
inline constexpr size_t kMaxRasterBytes = size_t{kMaxRasterWidth / 8} * kMaxRasterHeight;

class MonoBitmap {
 public:
  // Checks in this order, each an INVALID_INPUT: "raster width {w} is outside 1..=640",
  // "raster height {h} is outside 1..=16000", "raster of {w}x{h} needs {n} bytes, got {m}";
  // then clears the bits beyond the width. Never changes afterwards.
  static Result<MonoBitmap, CoreError> from_packed(uint32_t width, uint32_t height,
                                                   std::vector<uint8_t> data);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t row_bytes() const { return (width_ + 7) / 8; }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  MonoBitmap(uint32_t w, uint32_t h, std::vector<uint8_t> d)
      : width_(w), height_(h), data_(std::move(d)) {}
  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> data_;
};

// The copies of one raster job, shared read-only from the answer command through the print
// worker to the printer backend, never copied.
using RasterCopies = std::shared_ptr<const std::vector<MonoBitmap>>;

}  // namespace morvat
