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

namespace morvat {
namespace {

TEST(StrictJsonTest, SyntaxErrorsEndWithTheirPosition) {
  auto r = parse_json_strict("{\"a\": tru}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("syntax error while parsing value", 0), 0u) << r.error();
  EXPECT_NE(r.error().find(" at line 1 column 10"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << r.error();
}

// The refusal of an overlong bad token quotes the token; it once overflowed the stack while
// the message was reworded (found by the json fuzz target).
TEST(StrictJsonTest, AnOverlongBadTokenIsRefusedWithItsPosition) {
  const std::string text = "\"" + std::string(60000, 'a') + "\x01\"";
  auto r = parse_json_strict(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("syntax error while parsing value", 0), 0u) << r.error().substr(0, 80);
  EXPECT_NE(r.error().find(" at line 1 column 60002"), std::string::npos);
}

}  // namespace
}  // namespace morvat

namespace morvat {
namespace {

TEST(PrettyJsonTest, TwoSpacesEmptyPairsRequiredEscapesOnlyAndNoFinalBreak) {
  auto v = parse_json_strict(
      "{\"a\":{},\"b\":[],\"c\":[1,{\"d\":null,\"e\":true}],"
      "\"t\":\"q\\\" s\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \\u007f \u0645\u0631\u0641\u062a \u20ac\"}");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(dump_pretty(*v),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [],\n"
            "  \"c\": [\n"
            "    1,\n"
            "    {\n"
            "      \"d\": null,\n"
            "      \"e\": true\n"
            "    }\n"
            "  ],\n"
            "  \"t\": \"q\\\" s\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f \u0645\u0631\u0641\u062a \u20ac\"\n"
            "}");
  EXPECT_EQ(dump_pretty(Json::object()), "{}");
  // A text that is not UTF-8 is written with the replacement character, never thrown on.
  EXPECT_EQ(dump_pretty(Json("a\xff")), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace morvat
