#include "core/http/utf8_lossy.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(Utf8LossyTest, ReplacesEachMaximalInvalidSubsequence) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain {\"a\":1}", "plain {\"a\":1}"},
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"a\xE2\x82" "b", "a" + R + "b"},            // truncated three-byte sequence: one mark
      {"\xE2\x82", R},                             // truncated at the end
      {"\xC0\xAF", R + R},                         // over-long form: two bad bytes
      {"\xED\xA0\x80", R + R + R},                 // a surrogate half
      {"\xF4\x90\x80\x80", R + R + R + R},         // beyond U+10FFFF
      {"\x80\x80", R + R},                         // lone continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvat
