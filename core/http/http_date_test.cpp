/*
 * Runs parse_http_date over a table of texts, each with the milliseconds it must give or nullopt
 * for a refusal. Accepted rows cover the three date forms and the first and last years; refused
 * rows mostly spoil one part of an otherwise good date.
 */
#include "core/http/http_date.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

// 9075 days and 31777 seconds: (9075 * 86400 + 31777) * 1000.
constexpr int64_t k1994 = 784111777000;  // 1994-11-06 08:49:37 UTC

TEST(ParseHttpDateTest, ThreeFormsAndTheirLimits) {
  struct Case {
    const char* text;
    // An empty optional equals only another empty one, so a refusal cannot be mistaken for the
    // valid result 0 of 1970-01-01.
    std::optional<int64_t> ms;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", k1994},
      {"  Sun, 06 Nov 1994 08:49:37 GMT\t", k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", k1994},
      {"Sun Nov  6 08:49:37 1994", k1994},
      {"Sun Nov 06 08:49:37 1994", k1994},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799000},
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},                 // 70 -> 1970
      {"Tuesday, 01-Jan-69 00:00:00 GMT", 3124224000000},      // 69 -> 2069
      {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600000},         // leap day of a 400th year
      {"Thu, 29 Feb 1900 12:00:00 GMT", std::nullopt},         // before 1970 anyway
      {"Fri, 29 Feb 2100 12:00:00 GMT", std::nullopt},         // 2100 is no leap year
      {"Mon, 06 Nov 1994 08:49:37 GMT", std::nullopt},         // wrong week day
      {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},         // before 1970
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},         // month names are case-sensitive
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT\xC2\xA0", std::nullopt},  // non-ASCII byte
      {"", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  // The text is added to the failure message to tell which row failed; later rows still run.
  for (const auto& c : cases) EXPECT_EQ(parse_http_date(c.text), c.ms) << c.text;
}

}  // namespace
}  // namespace morvat
