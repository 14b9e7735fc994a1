// apply_set_cookies with the input's lines as Set-Cookie values, on a jar that already holds a
// cookie, then session_text and jar_from_session_text: at most 8 cookies of at most 4096 bytes,
// no CR or LF in the Cookie header, and the stored text reads back to the same live cookies.
// A stored text read directly from the input never yields a cookie the rules refuse.
#include <vector>

#include "core/http/cookie_jar.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

namespace {

constexpr int64_t kNow = 1'700'000'000'000;
constexpr const char* kHost = "api.example.com";

void check_jar(const CookieJar& jar) {
  fuzz::require(jar.size() <= kMaxCookies, "more than 8 cookies");
  for (const auto& [name, c] : jar) {
    fuzz::require(name == c.name, "a cookie filed under another name");
    fuzz::require(c.name.size() + c.value.size() <= kMaxCookieBytes, "a cookie over 4096 bytes");
  }
  if (auto header = cookie_header_value(jar, kNow)) {
    fuzz::require(header->find_first_of("\r\n") == std::string::npos, "CR or LF in the Cookie");
  }
}

CookieJar live(const CookieJar& jar) {
  CookieJar out;
  for (const auto& [name, c] : jar) {
    if (!c.expires_at_ms || *c.expires_at_ms > kNow) out.emplace(name, c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text_of(data, size);

  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = input.find('\n', start);
    lines.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  CookieJar jar;
  jar.emplace("held", StoredCookie{"held", "1", kNow + 60'000});
  apply_set_cookies(jar, lines, kNow, kHost);
  check_jar(jar);
  const CookieJar reread = jar_from_session_text(session_text(jar), kNow);
  fuzz::require(reread == live(jar), "the stored text did not read back to the live cookies");

  // Deletions only: nothing may be added or changed, only removed.
  CookieJar before;
  before.emplace("held", StoredCookie{"held", "1", std::nullopt});
  CookieJar after = before;
  apply_set_cookies(after, lines, kNow, kHost, CookieWrites::DeletionsOnly);
  fuzz::require(after.empty() || after == before, "a deletions-only answer wrote a cookie");

  const CookieJar stored = jar_from_session_text(input, kNow);
  check_jar(stored);
  fuzz::require(jar_from_session_text(session_text(stored), kNow) == stored,
                "a stored jar does not survive another save");
  return 0;
}
