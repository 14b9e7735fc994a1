// The UTF-8 check of stored texts, around its eight-byte ASCII steps.
#include "core/store/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvat {
namespace {

TEST(IsValidUtf8, FindsADamagedByteWhereverItLies) {
  const std::string ascii8 = "abcdefgh";
  const std::string arabic = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";  // five letters
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {ascii8 + ascii8, true},
      {ascii8 + "\xff", false},                   // right after a clean word
      {"abcdefg\xff" + ascii8, false},            // last byte of a word
      {"abc\x80" "defgh" + ascii8, false},        // lone continuation byte inside a word
      {"abcdefg" + arabic + ascii8, true},        // a letter across a word boundary
      {ascii8 + "abcdefg\xd9", false},            // cut short at the end
      {ascii8 + "\xed\xa0\x80" + ascii8, false},  // a surrogate
      {ascii8 + "\xc0\xaf", false},               // an overlong form
      {arabic + arabic + arabic, true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace morvat
