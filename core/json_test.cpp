#include "core/json.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(StrictJsonTest, KeepsMemberOrder) {
  auto v = parse_json_strict(R"({"z":1,"a":{"y":[1,2,{"b":null}],"c":"t"}})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(dump_compact(*v), R"({"z":1,"a":{"y":[1,2,{"b":null}],"c":"t"}})");
}

TEST(StrictJsonTest, RefusesDuplicatesAndTrailingText) {
  for (const char* bad : {R"({"a":1,"a":2})", R"({"x":{"a":1,"a":2}})", R"([{"a":1,"a":1}])",
                          "{} x", "", "{"}) {
    EXPECT_FALSE(parse_json_strict(bad).ok()) << bad;
  }
  auto dup = parse_json_strict(R"({"busy":true,"busy":false})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `busy`");
  // The same name in sibling objects is not a duplicate.
  EXPECT_TRUE(parse_json_strict(R"([{"a":1},{"a":2}])").ok());
}

}  // namespace
}  // namespace morvat
