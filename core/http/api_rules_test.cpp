/*
 * Pins down which back-end requests check_api_request lets through and the exact code and wording
 * of each refusal. One table runs through one loop: an accepted request must come back with the
 * same path, body and method, while a refused one must match a whole message. A request yields a
 * single error even when it breaks several rules, so rows with two faults fix the order of the
 * checks. Smaller tests cover the cut of a long method name, the percent-escape decoder and the
 * token character set.
 */
#include "core/http/api_rules.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

// The loop takes a null code to mean success, so this has to stay a null pointer and not become an
// empty string.
constexpr const char* kPass = nullptr;
// Faults in the query carry this code too, so the message is what tells them from faults in the
// path proper.
constexpr const char* kPath = "API_PATH_REJECTED";

// One request and its expected outcome. For an accepted row the message is not looked at.
struct Case {
  std::string method;
  std::string path;
  // Written {} for no body at all; "" is a body that is present but empty, and the two must stay
  // distinct.
  std::optional<std::string> body;
  const char* code;         // nullptr: accepted
  std::string message;      // the whole message of the refusal
};

// Spells the prefix out here instead of borrowing it from the code under test, so a change to the
// wording makes the rows fail.
std::string rejected(std::string_view reason) { return "API path rejected: " + std::string(reason); }

TEST(CheckApiRequestTest, RulesInOrderWithTheirTexts) {
  // "/v1/" is 4 bytes, and 4 + 2044 = 2048, exactly kMaxApiPathBytes. The row that appends one
  // more letter has 2049 and is refused.
  const std::string long_path = "/v1/" + std::string(2044, 'a');
  // Rows are grouped by rule, in the order the rules apply. The same text can fail differently on
  // each side of the '?': "%+A" in the path stops at '+', a character not allowed there, but in
  // the query '+' passes the character check and the escape itself is reported as bad. Likewise
  // %C3%A9 is refused in the path and accepted in the query.
  const std::vector<Case> cases = {
      // methods
      {"GET", "/health", {}, kPass, ""},
      {"POST", "/v1/orders", "{}", kPass, ""},
      {"PUT", "/v1/x", {}, kPass, ""},
      {"DELETE", "/v1/x", {}, kPass, ""},
      {"get", "/health", {}, "API_METHOD_REJECTED", "HTTP method not allowed: get"},
      {" GET", "/health", {}, "API_METHOD_REJECTED", "HTTP method not allowed:  GET"},
      {"PATCH", "/health", {}, "API_METHOD_REJECTED", "HTTP method not allowed: PATCH"},
      {"ABCDEFGHIJKLMNOPQRST", "/health", {}, "API_METHOD_REJECTED",
       "HTTP method not allowed: ABCDEFGHIJKLMNOP"},
      // a method is judged before the path
      {"TRACE", "", {}, "API_METHOD_REJECTED", "HTTP method not allowed: TRACE"},
      // length
      {"GET", "", {}, kPath, rejected("path is empty or longer than 2048 bytes")},
      {"GET", long_path, {}, kPass, ""},
      {"GET", long_path + "a", {}, kPath, rejected("path is empty or longer than 2048 bytes")},
      // bytes
      {"GET", "/v1/a\tb", {}, kPath, rejected("control or non-ASCII character")},
      {"GET", "/v1/caf\xC3\xA9", {}, kPath, rejected("control or non-ASCII character")},
      {"GET", "/v1/a\x7F", {}, kPath, rejected("control or non-ASCII character")},
      {"GET", "/v1/a b", {}, kPath, rejected("backslash, fragment, userinfo or space")},
      {"GET", "/v1/a\\b", {}, kPath, rejected("backslash, fragment, userinfo or space")},
      {"GET", "/v1/a#b", {}, kPath, rejected("backslash, fragment, userinfo or space")},
      {"GET", "/v1/u@h", {}, kPath, rejected("backslash, fragment, userinfo or space")},
      // root of the path
      {"GET", "/health?probe=1", {}, kPass, ""},
      {"GET", "/health/", {}, kPath, rejected("path must be /health or start with /v1/")},
      {"GET", "/healthz", {}, kPath, rejected("path must be /health or start with /v1/")},
      {"GET", "/v1/", {}, kPath, rejected("path must be /health or start with /v1/")},
      {"GET", "/V1/orders", {}, kPath, rejected("path must be /health or start with /v1/")},
      {"GET", "https://evil/v1/x", {}, kPath, rejected("path must be /health or start with /v1/")},
      {"GET", "/v1/orders?", {}, kPass, ""},
      // segments
      {"GET", "/v1//orders", {}, kPath, rejected("empty segment or scheme")},
      {"GET", "/v1/http://x", {}, kPath, rejected("empty segment or scheme")},
      {"GET", "/v1/.", {}, kPath, rejected("dot segment")},
      {"GET", "/v1/a/./b", {}, kPath, rejected("dot segment")},
      {"GET", "/v1/a..b", {}, kPath, rejected("dot segment")},
      {"GET", "/v1/a.b/c", {}, kPass, ""},
      {"GET", "/v1/a:b", {}, kPath, rejected("character not allowed in path")},
      {"GET", "/v1/a+b", {}, kPath, rejected("character not allowed in path")},
      // path escapes
      {"GET", "/v1/%", {}, kPath, rejected("truncated percent escape")},
      {"GET", "/v1/%4", {}, kPath, rejected("truncated percent escape")},
      {"GET", "/v1/%zz", {}, kPath, rejected("bad percent escape")},
      {"GET", "/v1/%+A", {}, kPath, rejected("character not allowed in path")},
      {"GET", "/v1/a%20b", {}, kPass, ""},
      {"GET", "/v1/a%2Fb", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/a%2eb", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/a%25b", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/a%3Fb", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/a%5Cb", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/a%0Ab", {}, kPath, rejected("encoded separator, dot or control character")},
      {"GET", "/v1/caf%C3%A9", {}, kPath, rejected("encoded separator, dot or control character")},
      // query
      {"GET", "/v1/search?q=caf%C3%A9", {}, kPass, ""},
      {"GET", "/v1/x?a=1&b=(2),*'!$;:~", {}, kPass, ""},
      {"GET", "/v1/search?q=%00", {}, kPath, rejected("encoded control character in query")},
      {"GET", "/v1/search?q=%7F", {}, kPath, rejected("encoded control character in query")},
      {"GET", "/v1/x?q=%+A", {}, kPath, rejected("bad percent escape")},
      {"GET", "/v1/x?q=%4", {}, kPath, rejected("truncated percent escape")},
      {"GET", "/v1/x?a=1?b=2", {}, kPath, rejected("more than one query separator")},
      {"GET", "/v1/x?next=/v1", {}, kPath, rejected("character not allowed in query")},
      {"GET", "/v1/x?a=[1]", {}, kPath, rejected("character not allowed in query")},
      // the earliest broken rule is reported
      {"GET", "/v1/a b?x?y", {}, kPath, rejected("backslash, fragment, userinfo or space")},
      {"GET", "/v1/a%2F?x?y", {}, kPath, rejected("encoded separator, dot or control character")},
      // bodies
      {"GET", "/v1/x", "", kPass, ""},
      {"GET", "/v1/x", std::string(65536, 'a'), kPass, ""},
      {"POST", "/v1/x", std::string(65537, 'a'), "BODY_TOO_LARGE",
       "body of 65537 bytes exceeds the limit of 65536 bytes"},
      // a path fault comes before the body size
      {"POST", "/v1/x y", std::string(65537, 'a'), kPath,
       rejected("backslash, fragment, userinfo or space")},
  };
  for (const auto& c : cases) {
    // Names the row in a failure report. The path is cut to 60 bytes so the 2048-byte rows do not
    // flood the output.
    SCOPED_TRACE(c.method + " " + c.path.substr(0, 60));
    auto r = check_api_request({c.method, c.path, c.body});
    if (!c.code) {
      // ASSERT ends the test function at the first row that fails here, because the lines below
      // read a value that exists only on success. Rows after it are then not run.
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->path, c.path);  // never rewritten
      // Compares the optionals themselves, so turning an absent body into "" would fail even
      // though both hold no bytes.
      EXPECT_EQ(r->body, c.body);
      // Maps the enum back to text, which shows that each accepted method became the matching
      // enumerator.
      EXPECT_STREQ(api_method_text(r->method), c.method.c_str());
    } else {
      ASSERT_FALSE(r.ok());
      // STREQ compares the characters; a plain EXPECT_EQ on two C strings would compare addresses.
      EXPECT_STREQ(core_error_code(r.error()), c.code);
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
}

TEST(CheckApiRequestTest, MethodCutOnWholeCharacters) {
  // 15 ASCII letters and then a two-byte letter: 16 characters, 17 bytes, all kept.
  std::string m = std::string(15, 'X') + "\xD8\xA8" + "YYYY";
  // The name has 20 characters in 21 bytes, and the message keeps the first 16 characters. Cutting
  // at 16 bytes instead would leave a lone \xD8, half of the two-byte letter.
  auto r = check_api_request({m, "/health", {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "HTTP method not allowed: " + std::string(15, 'X') + "\xD8\xA8");
}

TEST(DecodePercentEscapesTest, CollectsOnlyEscapedBytes) {
  // The plain letters a and b are dropped. %41 gives 'A', %7e shows that lower-case hex digits
  // work, and %C3%A9 gives two raw bytes.
  EXPECT_EQ(*decode_percent_escapes("a%41b%7e%C3%A9"), "A~\xC3\xA9");
  // Text without escapes is a success with an empty result, not an error.
  EXPECT_EQ(*decode_percent_escapes("plain"), "");
  EXPECT_EQ(decode_percent_escapes("x%4").error(), "truncated percent escape");
  EXPECT_EQ(decode_percent_escapes("%g0").error(), "bad percent escape");
}

TEST(IsHttpTokenTest, TokenCharacters) {
  // Callers that need a name must test for emptiness themselves, as the cookie parser does.
  EXPECT_TRUE(is_http_token(""));
  EXPECT_TRUE(is_http_token("session_id"));
  // Holds each of the 15 permitted symbols, plus a letter at both ends and a digit.
  EXPECT_TRUE(is_http_token("a!#$%&'*+-.^_|~`9Z"));
  // Separators, a tab and bytes above 0x7F, each set between or after valid letters so that a
  // single bad byte decides the result.
  for (const char* bad : {"a b", "a(b", "a)b", "a,b", "a;b", "a=b", "a\"b", "a/b", "a:b", "a\tb", "caf\xC3\xA9"})
    EXPECT_FALSE(is_http_token(bad)) << bad;
}

}  // namespace
}  // namespace morvat
