/*
 * Runs Set-Cookie lines through apply_set_cookies against a fixed clock and host, then checks the
 * resulting jar, the Cookie header and the stored text. Most tests go through a helper that works
 * on a copy of the jar, so one starting jar can serve several checks in a row. Jars that need a
 * particular state, such as an already expired cookie, are built directly and bypass the parsing
 * rules.
 */
#include "core/http/cookie_jar.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvat {
namespace {

// A fixed time in milliseconds, which lets expected expiries be written as exact sums: Max-Age=+60
// becomes kNow + 60000.
constexpr int64_t kNow = 1'700'000'000'000;
constexpr const char* kHost = "api.example.com";

// Inserts without any checks, so it can hold cookies that are already expired. With two of one
// name the first stays, because emplace does not overwrite.
CookieJar jar_of(std::initializer_list<StoredCookie> cookies) {
  CookieJar j;
  for (const auto& c : cookies) j.emplace(c.name, c);
  return j;
}

// Takes the jar by value and returns the altered copy; the caller's jar keeps its contents.
CookieJar applied(CookieJar jar, std::vector<std::string> lines, bool* changed = nullptr,
                  CookieWrites writes = CookieWrites::All) {
  bool ch = apply_set_cookies(jar, lines, kNow, kHost, writes);
  if (changed) *changed = ch;
  return jar;
}

TEST(ApplySetCookiesTest, StoresAndDeletesByTheRules) {
  // The value "old" appears in no input line, so a kept, a replaced and a deleted cookie can be
  // told apart afterwards.
  const StoredCookie held{"sid", "old", std::nullopt};
  // An expected value of held means the line was refused, and nullopt means it deleted the cookie.
  // The year 9999 row expects 253402300799 seconds times 1000, since expiries are in milliseconds.
  struct Case {
    const char* line;
    std::optional<StoredCookie> sid;  // what the jar holds for "sid" afterwards
  } cases[] = {
      {"sid=new", StoredCookie{"sid", "new", std::nullopt}},
      {" sid = \"quoted\" ; Path=/; Secure; HttpOnly", StoredCookie{"sid", "quoted", std::nullopt}},
      // deletions
      {"sid=x; Max-Age=0", std::nullopt},
      {"sid=x; Max-Age=-5", std::nullopt},
      {"sid=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT", std::nullopt},
      {"sid=", std::nullopt},
      {"sid=\"\"", std::nullopt},
      // Domain
      {"sid=d; Domain=api.example.com", StoredCookie{"sid", "d", std::nullopt}},
      {"sid=d; domain=..API.Example.COM", StoredCookie{"sid", "d", std::nullopt}},
      {"sid=d; Domain=", StoredCookie{"sid", "d", std::nullopt}},
      {"sid=d; Domain=evil.example.com", held},
      {"sid=d; Domain=example.com", held},
      // Max-Age
      {"sid=m; Max-Age=+60", StoredCookie{"sid", "m", kNow + 60000}},
      {"sid=m; Max-Age=abc", held},
      {"sid=m; Max-Age=+", held},
      {"sid=m; Max-Age", held},
      {"sid=m; Max-Age=", held},
      {"sid=m; Max-Age=99999999999999999999", held},  // does not fit 64 bits
      {"sid=m; Max-Age=9223372036854775807",
       StoredCookie{"sid", "m", std::numeric_limits<int64_t>::max()}},
      {"sid=m; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", StoredCookie{"sid", "m", kNow + 60000}},
      {"sid=m; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60", StoredCookie{"sid", "m", kNow + 60000}},
      {"sid=m; Max-Age=10; max-age=20", StoredCookie{"sid", "m", kNow + 20000}},
      // Expires
      {"sid=e; Expires=Fri, 31 Dec 9999 23:59:59 GMT", StoredCookie{"sid", "e", 253402300799000}},
      {"sid=e; Expires=tomorrow", StoredCookie{"sid", "e", std::nullopt}},
      // rejected: the held cookie stays
      {"sid", held},
      {"=v", held},
      {"s id=v", held},
      {"s(id=v", held},
      {"sid=a,b", held},
      {"sid=\"a;b\"", held},
      {"sid=a\\b", held},
      // skipped entirely: cannot even delete
      {"sid=x\x80; Max-Age=0", held},
      {"sid=x; Max-Age=0\x01", held},
      // a tab is allowed in the line
      {"sid=t;\tPath=/", StoredCookie{"sid", "t", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row starts from a new jar holding just the old cookie, so no row depends on the one
    // before.
    CookieJar jar = applied(jar_of({held}), {c.line});
    auto it = jar.find("sid");
    if (c.sid) {
      // Stops before the next line would read through an end iterator.
      ASSERT_NE(it, jar.end());
      EXPECT_EQ(it->second, *c.sid);
    } else {
      EXPECT_EQ(it, jar.end());
    }
  }
}

TEST(ApplySetCookiesTest, SizeAndCountLimits) {
  const std::string name = "n";
  // The one-byte name counts towards the limit: 1 + 4095 = 4096 fits, and one more value byte
  // makes 4097 and is refused.
  EXPECT_EQ(applied({}, {name + "=" + std::string(4095, 'v')}).size(), 1u);
  EXPECT_EQ(applied({}, {name + "=" + std::string(4096, 'v')}).size(), 0u);

  CookieJar full;
  // Fills the jar with the eight names a to h.
  for (char c = 'a'; c < 'a' + 8; ++c) full.emplace(std::string(1, c), StoredCookie{std::string(1, c), "1", {}});
  // z would be a ninth name and is dropped; c is already held, so its value changes although the
  // jar is full.
  CookieJar after = applied(full, {"z=9", "c=3"});
  EXPECT_EQ(after.size(), 8u);
  EXPECT_EQ(after.count("z"), 0u);
  EXPECT_EQ(after.at("c").value, "3");
}

TEST(ApplySetCookiesTest, ChangeDetectionAndExpiredPurge) {
  // Starts as true so that the first check proves the call really reported false.
  bool changed = true;
  CookieJar jar = jar_of({{"a", "1", std::nullopt}});
  applied(jar, {"a=1"}, &changed);
  EXPECT_FALSE(changed);  // identical cookie: nothing to save
  // With no lines the loop body does not run, so nothing is swept and nothing changes.
  applied(jar, {}, &changed);
  EXPECT_FALSE(changed);
  applied(jar, {"a=2"}, &changed);
  EXPECT_TRUE(changed);

  // An expired cookie goes with the next value processed, even a rejected one.
  CookieJar stale = jar_of({{"a", "1", kNow - 1}, {"b", "2", std::nullopt}});
  // The line has no '=' and is rejected by the parser, but the sweep after it still removes a,
  // which expired one millisecond earlier.
  CookieJar out = applied(stale, {"bad cookie"}, &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(out.count("a"), 0u);
  EXPECT_EQ(out.count("b"), 1u);
  // ... but not with a value skipped for its bytes.
  out = applied(stale, {"x=\x7F"}, &changed);
  // Byte 0x7F fails the first screen, which skips the sweep too, so both cookies remain, the
  // expired one included.
  EXPECT_FALSE(changed);
  EXPECT_EQ(out.size(), 2u);
}

TEST(ApplySetCookiesTest, DeletionsOnlyAfterAClear) {
  bool changed = false;
  CookieJar jar = jar_of({{"keep", "1", std::nullopt}});
  // One line would add a cookie and the other would overwrite one; in this mode neither takes
  // effect.
  CookieJar out = applied(jar, {"sid=new", "keep=2"}, &changed, CookieWrites::DeletionsOnly);
  EXPECT_FALSE(changed);
  EXPECT_EQ(out, jar);
  // A deletion still goes through in this mode, and counts as a change.
  out = applied(jar, {"keep=; Max-Age=0"}, &changed, CookieWrites::DeletionsOnly);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(out.empty());
}

TEST(CookieHeaderValueTest, LiveCookiesInNameOrder) {
  CookieJar jar = applied({}, {"b=2", "a=1", "c=3; Max-Age=1"});
  EXPECT_EQ(cookie_header_value(jar, kNow), "a=1; b=2; c=3");
  // c expires at exactly kNow + 1000 and is left out at that very millisecond, not one later.
  EXPECT_EQ(cookie_header_value(jar, kNow + 1000), "a=1; b=2");  // skipped, not removed
  EXPECT_EQ(jar.size(), 3u);
  EXPECT_EQ(cookie_header_value({}, kNow), std::nullopt);
  EXPECT_EQ(cookie_header_value(jar_of({{"x", "1", kNow}}), kNow), std::nullopt);
}

TEST(SessionTextTest, RoundTripAndRestoreRules) {
  // Given as b then a, so the expected text below also shows that the output is sorted by name.
  CookieJar jar = jar_of({{"b", "2", std::nullopt}, {"a", "1", kNow + 5}});
  const std::string text = session_text(jar);
  EXPECT_EQ(text, R"([{"name":"a","value":"1","expires_at_ms":1700000000005},)"
                  R"({"name":"b","value":"2","expires_at_ms":null}])");
  // The restored jar must equal the first one, including the cookie whose expiry was written as
  // null.
  EXPECT_EQ(jar_from_session_text(text, kNow), jar);

  // Ten live cookies: the first eight in stored order.
  std::string ten = "[";
  // Writes c9 down to c0, the reverse of name order, with no comma before the first entry.
  for (int i = 9; i >= 0; --i) ten += std::string(i == 9 ? "" : ",") + R"({"name":"c)" + std::to_string(i) + R"(","value":"v"})";
  ten += "]";
  CookieJar restored = jar_from_session_text(ten, kNow);
  EXPECT_EQ(restored.size(), 8u);
  // c0 and c1 come first by name but last in the text, so losing them shows that the limit follows
  // stored order.
  EXPECT_EQ(restored.count("c0"), 0u);
  EXPECT_EQ(restored.count("c1"), 0u);
  EXPECT_EQ(restored.count("c9"), 1u);

  // Expired, malformed names and values are skipped; the later of two names counts; other
  // members are ignored.
  CookieJar mixed = jar_from_session_text(
      R"([{"name":"old","value":"v","expires_at_ms":1},{"name":"bad name","value":"v"},)"
      R"({"name":"q","value":"a;b"},{"name":"d","value":"1","extra":true},{"name":"d","value":"2"}])",
      kNow);
  // Five entries go in and one cookie comes out: the first three are skipped, and the second d
  // replaces the first.
  EXPECT_EQ(mixed, jar_of({{"d", "2", std::nullopt}}));

  // Faults in the structure or in a member's type void the whole text, unlike the bad names and
  // values above, which cost just their own entry.
  for (const char* bad : {"", "{}", "[1]", R"([{"name":"a"}])", R"([{"name":"a","value":1}])",
                          R"([{"name":"a","value":"1","expires_at_ms":"soon"}])",
                          R"([{"name":"a","value":"1","expires_at_ms":1.5}])", "not json"})
    EXPECT_TRUE(jar_from_session_text(bad, kNow).empty()) << bad;
}

}  // namespace
}  // namespace morvat
