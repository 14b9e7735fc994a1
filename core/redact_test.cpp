#include "core/redact.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(RedactTest, SensitiveKeys) {
  for (const char* k : {"pin", "PASSWORD", "Signature", "public_key", "publicKey", "cookie",
                        "Set-Cookie", "authorization", "secret", "token", "api_token", "X-Cookie",
                        "Card_PIN", "accessToken", "sessionToken", "apiKey", "api_key", "pinCode",
                        "pin_code", "refresh-token", "client_secret", "privateKey"}) {
    EXPECT_TRUE(is_sensitive_key(k)) << k;
  }
  for (const char* k : {"tokens", "pinned", "cookies", "key", "name", "branch_id", "keyboard",
                        "tokenizer", "description"}) {
    EXPECT_FALSE(is_sensitive_key(k)) << k;
  }
}

TEST(RedactTest, FindEarliestNeedlePrefersTheFirstListedAtOnePosition) {
  auto hit = find_earliest_needle("xx ab abc", 0, {"abc", "ab"});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->pos, 3u);
  EXPECT_EQ(hit->len, 2u);
  hit = find_earliest_needle("abc", 0, {"abc", "ab"});
  EXPECT_EQ(hit->len, 3u);
  EXPECT_FALSE(find_earliest_needle("abc", 1, {"ab"}));
}

TEST(RedactTest, TextPasses) {
  const std::pair<const char*, const char*> cases[] = {
      // Header values: name and colon stay, the rest of the line goes; the next line stays.
      {"Set-Cookie: tovrel_session=abc; Path=/\nnext line", "Set-Cookie: [REDACTED]\nnext line"},
      {"authorization: Bearer x\r\nok", "authorization: [REDACTED]\r\nok"},
      {"Proxy-Authorization:", "Proxy-Authorization: [REDACTED]"},
      // Session cookies elsewhere lose their values only.
      {"GET /x?tovrel_session=s3cr3t&y=1", "GET /x?tovrel_session=[REDACTED]&y=1"},
      {"a=1; TOVREL_SESSION=zz, b", "a=1; TOVREL_SESSION=[REDACTED], b"},
      {"__Host-sid=v1 rest", "__Host-sid=[REDACTED] rest"},
      {"__Host-sid=v1\xC2\xA0rest", "__Host-sid=[REDACTED]\xC2\xA0rest"},  // no-break space ends it
      {"__Host-sid no equals", "__Host-sid no equals"},
      {"tovrel_session=;", "tovrel_session=;"},
      // JSON-like members in a text that is not JSON as a whole.
      {"failed with \"token\": 12345, other", "failed with \"token\": [REDACTED], other"},
      {"x \"password\" : \"p\\\"w\" y", "x \"password\" : \"[REDACTED]\" y"},
      {"the word \"token\" alone", "the word \"token\" alone"},
      {"\"pin\":", "\"pin\":[REDACTED]"},
      {"\"pin\": \"unclosed", "\"pin\": \"[REDACTED]"},
      {"\"to\\\"ken\": 5", "\"to\\\"ken\": 5"},  // an escaped quote makes another key
      {"\"accessToken\":\"abc\"} tail", "\"accessToken\":\"[REDACTED]\"} tail"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_text(in), out) << in;
}

TEST(RedactTest, JsonMessages) {
  EXPECT_EQ(redact_for_log(R"( {"user":"a","Password":{"x":1},"n":[{"pin":7}],"h":"Cookie: a=b"} )"),
            R"({"user":"a","Password":"[REDACTED]","n":[{"pin":"[REDACTED]"}],"h":"Cookie: [REDACTED]"})");
  // A bare JSON string is text.
  EXPECT_EQ(redact_for_log(R"("Cookie: x")"), R"("Cookie: [REDACTED])");
  EXPECT_EQ(redact_for_log("not json {"), "not json {");
  // Deeper than 128 levels: treated as text, not parsed.
  std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(redact_for_log(deep), deep);
}

}  // namespace
}  // namespace morvat
