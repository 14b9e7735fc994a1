/*
 * Runs one table of heights through page_length_from_height and compares either the length or the
 * exact refusal text, so a change of wording fails here as well as a change of arithmetic.
 */
#include "core/print/page_length.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvat {
namespace {

TEST(PageLength, FromContentHeight) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double height;
    uint32_t length;        // when accepted
    const char* refusal;    // nullptr: accepted
  };
  // Height 1 is raised to 30 and gives 350, the same as 30 itself. 2000.04 is compared unrounded
  // and refused, though its message shows 2000.0. The -0.0 and -1e21 rows pin the kept sign and
  // the notation without an exponent.
  const Case cases[] = {
      {1, 350, nullptr},
      {30, 350, nullptr},
      {30.01, 351, nullptr},
      {35.5, 405, nullptr},
      {42.3, 473, nullptr},
      {100, 1050, nullptr},
      {2000, 20050, nullptr},
      {0, 0, "content height 0 mm is not a length"},
      {-0.0, 0, "content height -0 mm is not a length"},
      {-5, 0, "content height -5 mm is not a length"},
      {-12.75, 0, "content height -12.75 mm is not a length"},
      {-1e21, 0, "content height -1000000000000000000000 mm is not a length"},
      {std::nan(""), 0, "content height NaN mm is not a length"},
      {inf, 0, "content height inf mm is not a length"},
      {-inf, 0, "content height -inf mm is not a length"},
      {2000.04, 0, "content height 2000.0 mm exceeds 2000 mm"},
      {2500, 0, "content height 2500.0 mm exceeds 2000 mm"},
  };
  for (const auto& c : cases) {
    auto r = page_length_from_height(c.height);
    if (!c.refusal) {
      // ASSERT ends the test on a refusal, because the next line reads the value, which a refused
      // result does not have.
      ASSERT_TRUE(r) << c.height << ": " << r.error();
      EXPECT_EQ(*r, c.length) << c.height;
    } else {
      ASSERT_FALSE(r) << c.height;
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace morvat
