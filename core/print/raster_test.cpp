// Raster answers: the strict decoding of each copy, MonoBitmap's checks and the job's checks.
#include "core/print/raster.hpp"

#include <gtest/gtest.h>

#include <random>

namespace morvat {
namespace {

// Produces padded base64 for the cases below. The bytes FF C0, for example, become "/8A=".
std::string encode(const std::vector<uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Takes whole groups of three bytes and leaves i at the first byte of an incomplete group, if
  // there is one.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    // The shifts 18, 12, 6 and 0 cut the 24 bits into four symbols, highest first.
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over needs two symbols and two "=", two bytes need three symbols and one "=".
  // The missing bytes count as zero, so the unused bits of the last symbol are zero, as strict
  // decoding demands.
  if (bytes.size() - i == 1) {
    const uint32_t v = bytes[i] << 16;
    out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += std::string{kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// A copy of width x height with every byte 0xFF.
RasterCopy black(uint32_t width, uint32_t height) {
  // The row size is rounded up as in MonoBitmap, so a width of 383 gets 48 bytes a row, just like
  // 384, and passes the size check.
  return {width, height, encode(std::vector<uint8_t>(size_t{(width + 7) / 8} * height, 0xFF))};
}

TEST(MonoBitmap, FromPackedChecksInOrderAndClearsBitsBeyondTheWidth) {
  struct Case {
    uint32_t width, height;
    size_t bytes;
    const char* refusal;
  };
  // The order shows where two things are wrong at once: 641 x 0 must report the width. The 8 x
  // 16001 row has the right byte count, so only its height can be refused.
  const Case cases[] = {
      {0, 1, 0, "invalid input: raster width 0 is outside 1..=640"},
      {641, 0, 0, "invalid input: raster width 641 is outside 1..=640"},
      {640, 0, 0, "invalid input: raster height 0 is outside 1..=16000"},
      {8, 16001, 16001, "invalid input: raster height 16001 is outside 1..=16000"},
      {10, 2, 5, "invalid input: raster of 10x2 needs 4 bytes, got 5"},
      {10, 2, 3, "invalid input: raster of 10x2 needs 4 bytes, got 3"},
      {640, 16000, 1280000, nullptr},
      {1, 1, 1, nullptr},
  };
  for (const auto& c : cases) {
    auto r = MonoBitmap::from_packed(c.width, c.height, std::vector<uint8_t>(c.bytes, 0xFF));
    if (c.refusal) {
      ASSERT_FALSE(r) << c.refusal;
      EXPECT_EQ(r.error().message(), c.refusal);
      EXPECT_EQ(r.error().kind(), CoreErrorKind::InvalidInput);
    } else {
      EXPECT_TRUE(r) << c.width << "x" << c.height;
    }
  }
  // Both rows end in C0, which shows that the clearing reaches each row and not just the end of
  // the data.
  auto ten = MonoBitmap::from_packed(10, 2, {0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->data(), (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
  // With width 1 only bit 7 counts: 7F has it clear and becomes 00, FF becomes 80.
  auto one = MonoBitmap::from_packed(1, 2, {0x7F, 0xFF});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->data(), (std::vector<uint8_t>{0x00, 0x80}));
}

TEST(RasterCopies, AcceptanceForAJob) {
  const RasterCopy good58 = black(384, 3);
  RasterCopy line_break = good58;
  line_break.data.insert(8, "\n");
  const RasterCopy unpadded{10, 1, "/8A"};  // FF C0 without its "="
  struct Case {
    const char* what;
    std::vector<RasterCopy> copies;
    uint32_t job_copies;
    Paper paper;
    const char* refusal;  // nullptr: accepted
  };
  // Several rows fail more than one check and so pin the order. The over-long text of "!" is not
  // base64 either, yet must get the length message. In "/x==" the x stands for 49, binary 110001,
  // whose last four bits do not fit into the single byte and are not zero. The 640 x 16000 copy
  // encodes to exactly 1706668 characters, passes the length check and is stopped only by the
  // paper.
  const Case cases[] = {
      {"one copy on 58 mm", {good58}, 1, Paper::Mm58, nullptr},
      {"two copies on 80 mm", {black(576, 2), black(576, 5)}, 2, Paper::Mm80, nullptr},
      {"line break", {line_break}, 1, Paper::Mm58, "raster data is not base64: Invalid symbol 10, offset 8."},
      {"early padding", {{384, 1, "QQ==QUFB"}}, 1, Paper::Mm58,
       "raster data is not base64: Invalid symbol 61, offset 2."},
      {"missing padding", {unpadded}, 1, Paper::Mm58, "raster data is not base64: Invalid padding"},
      {"spare bits", {{8, 1, "/x=="}}, 1, Paper::Mm58,
       "raster data is not base64: Invalid last symbol 120, offset 1."},
      {"over-long text, refused before decoding", {{384, 1, std::string(1706669, '!')}}, 1, Paper::Mm58,
       "invalid input: raster data of 1706669 characters exceeds the limit of 1706668 characters"},
      {"the largest copy passes the length check", {black(640, 16000)}, 1, Paper::Mm80,
       "invalid input: raster width 640 does not match the 80 mm slip (576 dots)"},
      {"width 641 before the paper", {black(641, 1)}, 1, Paper::Mm58,
       "invalid input: raster width 641 is outside 1..=640"},
      {"size mismatch", {{10, 2, encode({1, 2, 3, 4, 5})}}, 1, Paper::Mm58,
       "invalid input: raster of 10x2 needs 4 bytes, got 5"},
      {"three copies for two", {good58, good58, good58}, 2, Paper::Mm58, "3 copies rendered for a job of 2"},
      {"no copy for two", {}, 2, Paper::Mm58, "0 copies rendered for a job of 2"},
      {"a bad first copy before the count", {black(700, 1), good58, good58}, 2, Paper::Mm58,
       "invalid input: raster width 700 is outside 1..=640"},
      {"a stored job of seven copies",
       std::vector<RasterCopy>(7, good58), 7, Paper::Mm58, "invalid input: a raster job has 1..=5 copies, got 7"},
      {"width of the other paper", {black(383, 2)}, 1, Paper::Mm58,
       "invalid input: raster width 383 does not match the 58 mm slip (384 dots)"},
      {"second copy off", {good58, black(576, 1)}, 2, Paper::Mm58,
       "invalid input: raster width 576 does not match the 58 mm slip (384 dots)"},
  };
  for (const auto& c : cases) {
    auto r = accept_raster_copies(c.copies, c.job_copies, c.paper);
    if (!c.refusal) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      // Success is judged by the number of bitmaps; their contents are covered by the MonoBitmap
      // test.
      EXPECT_EQ((*r)->size(), c.copies.size()) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.refusal) << c.what;
    }
  }
}

TEST(RasterCopies, FuzzBodyHoldsOnRandomAndValidInputs) {
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  for (int i = 0; i < 20000; ++i) {
    // Four header bytes and 0 to 39 bytes of text.
    std::vector<uint8_t> in(4 + i % 40);
    in[0] = 0;
    // Widths of 0 to 23 and heights of 1 to 3 need at most 3 x 3 = 9 bytes, which texts this short
    // can supply. Sizes drawn from the full 16 bits would hardly ever match the data, and the
    // checks on accepted bitmaps would seldom run.
    in[1] = static_cast<uint8_t>(byte(gen) % 24);
    in[2] = 0;
    in[3] = static_cast<uint8_t>(1 + byte(gen) % 3);
    for (size_t k = 4; k < in.size(); ++k) {
      // Odd rounds use arbitrary bytes, mainly to exercise refusals. Even rounds draw from the
      // base64 symbols and "=", and their text lengths are even, so they include the multiples of
      // 4 that the decoder can accept.
      in[k] = i % 2 ? static_cast<uint8_t>(byte(gen)) : symbols[byte(gen) % symbols.size()];
    }
    // The answer is 0 for refused and accepted input alike; a broken invariant shows as an abort
    // of the whole test program, not as a failed expectation.
    EXPECT_EQ(raster_fuzz_one_input(in.data(), in.size()), 0);
  }
}

}  // namespace
}  // namespace morvat
