/*
 * Pins the text rules at their edges: byte length against character count, control characters on
 * both sides of a range's end, and cuts beside multi-byte characters. Identifier cases run through
 * one table that also fixes the exact error text, while the other tests call the functions
 * directly.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(CheckIdentifierTest, LengthThenControlCharacters) {
  struct Case {
    std::string value;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"a", nullptr},
      {std::string(128, 'x'), nullptr},
      {"فرع الرياض", nullptr},
      {"with space", nullptr},
      {"", "invalid input: id must be 1..=128 bytes"},
      {std::string(129, 'x'), "invalid input: id must be 1..=128 bytes"},
      // 127 ASCII bytes + a two-byte letter = 129 bytes: too long although 128 characters.
      {std::string(127, 'x') + "\xD8\xA8", "invalid input: id must be 1..=128 bytes"},
      {"a\tb", "invalid input: id contains control characters"},
      {std::string("a\0b", 3), "invalid input: id contains control characters"},
      {"a\x7F", "invalid input: id contains control characters"},
      {"a\xC2\x85", "invalid input: id contains control characters"},  // U+0085
      {"a\xC2\xA0", nullptr},                                          // U+00A0
      // Over-long with a control character reports its length first.
      {std::string(129, '\n'), "invalid input: id must be 1..=128 bytes"},
  };
  for (const auto& c : cases) {
    // The field name "id" is part of every expected message in the table, so the two must change
    // together.
    auto r = check_identifier("id", c.value);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.value;
    } else {
      // Stops the test here if the value was accepted, because the lines below read an error that
      // would not exist.
      ASSERT_FALSE(r.ok()) << c.value;
      EXPECT_EQ(r.error().message(), c.error);
      EXPECT_EQ(r.error().kind(), CoreErrorKind::InvalidInput);
    }
  }
}

TEST(TextTest, TruncateCharsCutsOnWholeCharacters) {
  EXPECT_EQ(truncate_chars("abc", 5), "abc");
  EXPECT_EQ(truncate_chars("abc", 2), "ab");
  // One character is two bytes here, so a limit counted in bytes would split the letter.
  EXPECT_EQ(truncate_chars("\xD8\xA8\xD8\xA8x", 1), "\xD8\xA8");
  EXPECT_EQ(truncate_chars("\xF0\x9F\x98\x80z", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(truncate_chars("", 3), "");
}

TEST(TextTest, HyphenatedUuid) {
  EXPECT_TRUE(is_hyphenated_uuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(is_hyphenated_uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  // Each refused text breaks one rule: no hyphens (32 bytes), 35 bytes, a final "g", and "_" at
  // index 23.
  EXPECT_FALSE(is_hyphenated_uuid("0f8fad5bd9cb469fa16570867728950e"));
  EXPECT_FALSE(is_hyphenated_uuid("0f8fad5b-d9cb-469f-a165-70867728950"));
  EXPECT_FALSE(is_hyphenated_uuid("0f8fad5b-d9cb-469f-a165-70867728950g"));
  EXPECT_FALSE(is_hyphenated_uuid("0f8fad5b-d9cb-469f-a165_70867728950e"));
  EXPECT_EQ(lowercase_ascii_text("HTTPS://Ab.C"), "https://ab.c");
}

}  // namespace
}  // namespace morvat
