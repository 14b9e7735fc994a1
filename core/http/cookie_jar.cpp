/*
 * Turns Set-Cookie lines into changes to a small cookie jar, and the jar into a Cookie header or
 * JSON text and back. A line is first screened for its bytes, then parsed into a store or a
 * delete, then applied, after which expired entries are swept out. Reading stored text does not go
 * through the line parser, so it checks names, values and expiry itself. The current time is
 * always passed in as milliseconds, and a cookie counts as expired from the very millisecond of
 * its expiry.
 */
#include "core/http/cookie_jar.hpp"

#include <limits>

#include "core/http/api_rules.hpp"
#include "core/http/http_date.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

// Serves both as the ceiling for computed expiry times and as the largest stored expiry that is
// accepted.
constexpr int64_t kMaxMs = std::numeric_limits<int64_t>::max();

// Returns a view into the caller's bytes, so the text passed in must outlive the result.
std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// An empty value passes; parse_set_cookie later turns it into a deletion.
bool is_cookie_value(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x21 || c > 0x7E || c == '"' || c == ',' || c == ';' || c == '\\') return false;
  return true;
}

// Screens a whole line before it is split. Space and tab are allowed here, unlike in a value,
// because they may stand around names and attributes.
bool is_header_text(std::string_view v) {
  for (unsigned char c : v)
    if (!((c >= 0x21 && c <= 0x7E) || c == ' ' || c == '\t')) return false;
  return true;
}

// A decimal integer with an optional sign that fits 64 bits.
std::optional<int64_t> parse_max_age(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Catches both an empty text and a lone sign, neither of which has a digit.
  if (s.empty()) return std::nullopt;
  // Accumulate towards the negative side, which holds one more value.
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With v at -922337203685477580,
    // a next digit of 8 lands exactly on the minimum and passes, while 9 is refused.
    if (v < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (negative) return v;
  // The minimum has no positive counterpart, so 9223372036854775808 is refused without a minus
  // sign and accepted with one.
  if (v == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return -v;
}

// What one accepted line asks for. When deletes is set, the caller uses just the name.
struct Parsed {
  std::string name;
  std::string value;
  bool deletes = false;
  std::optional<int64_t> expires;
};

// Steps 3 to 7 of one value: nothing when the cookie is rejected.
std::optional<Parsed> parse_set_cookie(std::string_view line, int64_t now, std::string_view host) {
  size_t semi = line.find(';');
  std::string_view pair = line.substr(0, semi);
  std::string_view attrs = semi == std::string_view::npos ? std::string_view{} : line.substr(semi + 1);

  // Splits at the first '=', so "a=b=c" gives the name a and the value b=c.
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = trim(pair.substr(0, eq));
  std::string_view value = trim(pair.substr(eq + 1));
  // The size test keeps a single quote character from counting as both ends. The line was already
  // cut at ';', so "a;b" in quotes arrives here with no closing quote and is then refused.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (name.empty() || !is_http_token(name) || !is_cookie_value(value) ||
      name.size() + value.size() > kMaxCookieBytes)
    return std::nullopt;

  std::optional<int64_t> max_age;
  std::optional<int64_t> expires;
  const std::string lower_host = lowercase_ascii_text(host);
  // semi still holds the result of the previous search, so the part after the last ';' gets its
  // own pass before the loop ends.
  while (semi != std::string_view::npos) {
    semi = attrs.find(';');
    std::string_view part = attrs.substr(0, semi);
    if (semi != std::string_view::npos) attrs = attrs.substr(semi + 1);
    size_t aeq = part.find('=');
    std::string key = lowercase_ascii_text(trim(part.substr(0, aeq)));
    // An attribute without '=' reads as empty: a bare Domain is ignored, but a bare Max-Age
    // rejects the cookie.
    std::string_view aval = aeq == std::string_view::npos ? std::string_view{} : trim(part.substr(aeq + 1));
    if (key == "domain") {
      while (!aval.empty() && aval.front() == '.') aval.remove_prefix(1);
      std::string domain = lowercase_ascii_text(aval);
      // Requires the full host, so a parent domain such as example.com is refused for
      // api.example.com.
      if (!domain.empty() && domain != lower_host) return std::nullopt;
    } else if (key == "max-age") {
      // A later Max-Age replaces an earlier one, and one bad number rejects the whole cookie.
      max_age = parse_max_age(aval);
      if (!max_age) return std::nullopt;
    } else if (key == "expires") {
      // An unreadable date is ignored and leaves any earlier valid one in place.
      if (auto t = parse_http_date(aval)) expires = t;
    }
  }

  Parsed p{std::string(name), std::string(value), false, std::nullopt};
  // Decided after the loop, so Max-Age beats Expires in whichever order they came.
  if (max_age) {
    if (*max_age <= 0) {
      p.deletes = true;
    } else {
      // now + max_age * 1000, held at the largest value on overflow
      p.expires = *max_age > (kMaxMs - now) / 1000 ? kMaxMs : now + *max_age * 1000;
    }
  } else {
    p.expires = expires;
  }
  // Runs last, so "sid=" deletes even with a positive Max-Age.
  if (p.value.empty() || (p.expires && *p.expires <= now)) p.deletes = true;
  return p;
}

void drop_expired(CookieJar& jar, int64_t now) {
  for (auto it = jar.begin(); it != jar.end();) {
    if (it->second.expires_at_ms && *it->second.expires_at_ms <= now) it = jar.erase(it);
    else ++it;
  }
}

}  // namespace

std::optional<std::string> cookie_header_value(const CookieJar& jar, int64_t now) {
  std::string out;
  for (const auto& [name, c] : jar) {
    if (c.expires_at_ms && *c.expires_at_ms <= now) continue;
    if (!out.empty()) out += "; ";
    out += c.name + "=" + c.value;
  }
  // Each live cookie adds at least its '=', so empty text means none was live.
  if (out.empty()) return std::nullopt;
  return out;
}

bool apply_set_cookies(CookieJar& jar, const std::vector<std::string>& values, int64_t now,
                       std::string_view api_host, CookieWrites writes) {
  bool changed = false;
  for (const auto& line : values) {
    // Skips the sweep below as well, so such a line leaves the jar exactly as it was.
    if (!is_header_text(line)) continue;
    const CookieJar before = jar;
    if (auto p = parse_set_cookie(line, now, api_host)) {
      if (p->deletes) {
        jar.erase(p->name);
      } else if (writes == CookieWrites::All) {
        auto it = jar.find(p->name);
        if (it != jar.end()) {
          // A known name is updated even when the jar is full; the count limit applies to new
          // names.
          it->second.value = p->value;
          it->second.expires_at_ms = p->expires;
        } else if (jar.size() < kMaxCookies) {
          jar.emplace(p->name, StoredCookie{p->name, p->value, p->expires});
        }
      }
    }
    drop_expired(jar, now);
    // Stays set once true: "a=2" then "a=1" on a jar holding a=1 reports a change although it ends
    // as it began.
    if (jar != before) changed = true;
  }
  return changed;
}

std::string session_text(const CookieJar& jar) {
  Json arr = Json::array();
  for (const auto& [name, c] : jar) {
    Json o = Json::object();
    o["name"] = c.name;
    o["value"] = c.value;
    o["expires_at_ms"] = c.expires_at_ms ? Json(*c.expires_at_ms) : Json(nullptr);
    arr.push_back(std::move(o));
  }
  return dump_compact(arr);
}

CookieJar jar_from_session_text(std::string_view text, int64_t now) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_array()) return {};
  // Cookies are gathered here first, so a malformed item late in the array discards the earlier
  // ones too.
  std::vector<StoredCookie> list;
  for (const auto& item : *parsed) {
    if (!item.is_object()) return {};
    auto name = item.find("name");
    auto value = item.find("value");
    if (name == item.end() || !name->is_string() || value == item.end() || !value->is_string())
      return {};
    StoredCookie c{name->get<std::string>(), value->get<std::string>(), std::nullopt};
    auto exp = item.find("expires_at_ms");
    if (exp != item.end() && !exp->is_null()) {
      // Unsigned numbers are handled apart because they may exceed what the signed field holds.
      // One that is too large, a fraction or a string empties the whole result.
      if (exp->is_number_integer() && !exp->is_number_unsigned()) c.expires_at_ms = exp->get<int64_t>();
      else if (exp->is_number_unsigned() && exp->get<uint64_t>() <= uint64_t(kMaxMs))
        c.expires_at_ms = static_cast<int64_t>(exp->get<uint64_t>());
      else return {};
    }
    list.push_back(std::move(c));
  }
  CookieJar jar;
  // Counts accepted entries, not distinct names, so two entries with one name use two of the eight
  // places.
  size_t taken = 0;
  for (auto& c : list) {
    if (taken == kMaxCookies) break;
    if (c.expires_at_ms && *c.expires_at_ms <= now) continue;
    if (c.name.empty() || !is_http_token(c.name) || !is_cookie_value(c.value)) continue;
    ++taken;
    jar.insert_or_assign(c.name, c);
  }
  return jar;
}

}  // namespace morvat
