#pragma once
// The session cookie jar of the back-end proxy: at most 8 cookies by name, what the answers'
// Set-Cookie headers do to it, the Cookie header it yields and its stored text form.
// Pure: the caller holds the cookies lock around every call that touches a jar.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvat {

struct StoredCookie {
  std::string name;
  std::string value;                    // bytes 0x21..0x7E without " , ; backslash
  std::optional<int64_t> expires_at_ms;  // none: lives until replaced, deleted or cleared

  bool operator==(const StoredCookie&) const = default;
};

// Ordered by name, byte for byte.
using CookieJar = std::map<std::string, StoredCookie>;

inline constexpr size_t kMaxCookies = 8;
inline constexpr size_t kMaxCookieBytes = 4096;  // name and value together

// The live cookies (no expiry, or one later than now) in name order as "a=1; b=2"; nothing
// when none is live. Expired cookies are skipped, not removed.
std::optional<std::string> cookie_header_value(const CookieJar& jar, int64_t now_ms);

// What an answer may do to the jar. An answer to a request sent before the session was
// cleared may only delete: otherwise it would bring a signed-out session back.
enum class CookieWrites { All, DeletionsOnly };

// Applies each Set-Cookie value in order; answers whether the jar changed. Values that break
// a rule are ignored silently. `api_host` is compared with a Domain attribute.
bool apply_set_cookies(CookieJar& jar, const std::vector<std::string>& set_cookie_values,
                       int64_t now_ms, std::string_view api_host,
                       CookieWrites writes = CookieWrites::All);

// The stored form: a compact JSON array in name order of {"name","value","expires_at_ms"}.
std::string session_text(const CookieJar& jar);

// The jar from a stored text: cookies in stored order, skipping expired or malformed ones,
// at most 8; the later of two with one name counts. A text that is not a JSON array of
// cookie objects gives an empty jar.
CookieJar jar_from_session_text(std::string_view text, int64_t now_ms);

}  // namespace morvat
