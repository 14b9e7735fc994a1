#pragma once
// Raster copies as the print window sends them, and their acceptance for a job.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/args.hpp"
#include "core/paper.hpp"
#include "core/print/mono_bitmap.hpp"
#include "core/result.hpp"

namespace morvat {

// One copy on the wire: the packed rows (mono_bitmap.hpp) as strict base64 (core/base64.hpp).
struct RasterCopy {
  uint32_t width = 0;   // dots
  uint32_t height = 0;  // rows
  std::string data;
};
template <>
struct RecordSpec<RasterCopy> {
  static constexpr std::string_view name = "RasterCopy";
  static constexpr auto fields =
      std::make_tuple(field("width", &RasterCopy::width), field("height", &RasterCopy::height),
                      field("data", &RasterCopy::data));
};

inline constexpr uint32_t kMaxRasterCopies = 5;
// The base64 text of the largest copy: 4 x ceil(1,280,000 / 3). A longer text is refused before
// anything is decoded.
inline constexpr size_t kMaxRasterDataChars = 4 * ((kMaxRasterBytes + 2) / 3);
static_assert(kMaxRasterDataChars == 1706668);

// Every copy's width on the job's paper: 48 mm (58) or 72 mm (80) printable at 8 dots a mm.
uint32_t slip_width_dots(Paper paper);

// Decodes and checks the copies of a raster answer for a job of `job_copies` copies on `paper`.
// Each copy in order: its text at most 1,706,668 characters, then strict base64, then
// MonoBitmap::from_packed; then the count must equal the job's copies and lie in 1..=5, then
// every width must match the paper. The first refusal ends it, with the message the page gets:
//   "invalid input: raster data of {n} characters exceeds the limit of 1706668 characters"
//   "raster data is not base64: {decoder's text}"
//   "invalid input: " + a refusal of MonoBitmap::from_packed
//   "{received} copies rendered for a job of {job copies}"
//   "invalid input: a raster job has 1..=5 copies, got {received}"
//   "invalid input: raster width {w} does not match the {58|80} mm slip ({dots} dots)"
Result<RasterCopies, std::string> accept_raster_copies(const std::vector<RasterCopy>& copies,
                                                       uint32_t job_copies, Paper paper);

// One decode of arbitrary bytes (2 bytes width, 2 bytes height, the rest the data text) through
// the strict decoder and MonoBitmap::from_packed, aborting when an accepted bitmap breaks its
// invariants. The body of a fuzz target (libFuzzer's LLVMFuzzerTestOneInput); answers 0.
int raster_fuzz_one_input(const uint8_t* bytes, size_t size);

}  // namespace morvat
