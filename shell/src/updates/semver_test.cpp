/*
 * Checks which texts parse_semver accepts and how compare_semver orders accepted versions,
 * comparing neighbours of a sorted table in both directions.
 */
#include "updates/semver.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(SemVer, ReadsOnlyStrictVersions) {
  // "1.0.0-0a" passes because the leading-zero rule covers only all-digit identifiers.
  for (const char* ok : {"0.3.2", "1.0.0-alpha.1", "1.0.0+build.5", "10.20.30-rc.1+x-y", "1.0.0-0a"})
    EXPECT_TRUE(parse_semver(ok)) << ok;
  // The twenty nines fail by overflow of 64 bits, not by their form.
  for (const char* bad : {"", "v1.0.0", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "1.0.0-", "1.0.0-01",
                          "1.0.0-a..b", "1.0.0+", "1.0.0 ", " 1.0.0", "1.0.0-a$", "1.x.0",
                          "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(SemVer, OrdersByPrecedence) {
  // Each is below the next.
  const char* order[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1",
                         "1.1.0", "2.0.0", "10.0.0"};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_LT(compare_semver(*parse_semver(order[i]), *parse_semver(order[i + 1])), 0) << order[i];
    EXPECT_GT(compare_semver(*parse_semver(order[i + 1]), *parse_semver(order[i])), 0) << order[i];
  }
  // Versions that differ only in build metadata compare equal.
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
}

}  // namespace
}  // namespace morvat
