#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Base64Strict, DecodesCanonicalTextAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    const char* result;  // the bytes, or the refusal
    bool ok;
  };
  const Case cases[] = {
      {"", "", true},
      {"TWFu", "Man", true},
      {"TWE=", "Ma", true},
      {"TQ==", "M", true},
      {"TWFuTWE=", "ManMa", true},
      {"+/+/", "\xFB\xFF\xBF", true},
      // Outside the alphabet: white space, line breaks, the URL-safe symbols, UTF-8.
      {"TWFu\n", "Invalid symbol 10, offset 4.", false},
      {"TW\r\nFu", "Invalid symbol 13, offset 2.", false},
      {"TW Fu", "Invalid symbol 32, offset 2.", false},
      {"TWE-", "Invalid symbol 45, offset 3.", false},
      {"TW_u", "Invalid symbol 95, offset 2.", false},
      {"\xC3\xA9TWF", "Invalid symbol 195, offset 0.", false},
      {std::string("TW\0u", 4), "Invalid symbol 0, offset 2.", false},
      // "=" too early: first or second place of a group, or data after it.
      {"=TWF", "Invalid symbol 61, offset 0.", false},
      {"T===", "Invalid symbol 61, offset 1.", false},
      {"TWFu====", "Invalid symbol 61, offset 4.", false},
      {"TQ==TWFu", "Invalid symbol 61, offset 2.", false},
      {"TQ=\n", "Invalid symbol 10, offset 3.", false},
      // A last group of one symbol.
      {"TWFuT", "Invalid input length: 5", false},
      {"T", "Invalid input length: 1", false},
      // Spare low bits of the last symbol.
      {"TR==", "Invalid last symbol 82, offset 1.", false},
      {"TWF=", "Invalid last symbol 70, offset 2.", false},
      {"TWF", "Invalid last symbol 70, offset 2.", false},
      // Padding missing or not completing the group.
      {"TQ", "Invalid padding", false},
      {"TWE", "Invalid padding", false},
      {"TQ=", "Invalid padding", false},
      {"TWE==", "Invalid padding", false},
      {"TQ===", "Invalid padding", false},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_strict(c.text);
    if (c.ok) {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(bytes_of(*r), c.result) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.result) << c.text;
    }
  }
}

TEST(Base64Strict, CapacityAndHighBytes) {
  EXPECT_EQ(base64_decoded_capacity(0), 0u);
  EXPECT_EQ(base64_decoded_capacity(4), 3u);
  EXPECT_EQ(base64_decoded_capacity(5), 6u);
  EXPECT_EQ(base64_decoded_capacity(1706668), 1280001u);
  auto r = decode_base64_strict("AAEC/f7/");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<uint8_t>{0x00, 0x01, 0x02, 0xFD, 0xFE, 0xFF}));
}

}  // namespace
}  // namespace morvat
