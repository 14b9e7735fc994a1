/*
 * Replaces secret values in text and JSON with a fixed marker. A message that parses as an object
 * or array is walked value by value, and its strings go through the text passes; other text goes
 * through those passes directly. The passes form a chain, headers, then cookies, then quoted
 * members, each building a new string from the output of the one before. A pass copies the spans
 * between hits unchanged and resumes after what it has handled, so it does not scan its own
 * markers. No state is kept between calls.
 */
#include "core/redact.hpp"

#include <array>

#include "core/text.hpp"

namespace morvat {

namespace {

std::string normalized_key(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '_' || c == '-') continue;
    out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Entries are compared with normalized keys, so one written with capitals, "_" or "-" could not
// match.
constexpr std::array<std::string_view, 12> kSecretNames = {
    "pin",   "password", "signature", "publickey", "cookie", "setcookie",
    "authorization", "secret", "token", "apikey", "privatekey", "pincode"};
// Keep the array size equal to the number of entries: a missing one would be an empty ending,
// which matches every non-empty key. "publickey" is secret just as a whole name, so it is absent
// here.
constexpr std::array<std::string_view, 8> kSecretEndings = {
    "pin", "password", "signature", "secret", "token", "cookie", "apikey", "privatekey"};

bool is_unicode_space(uint32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

bool is_cookie_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string redact_headers(std::string_view text) {
  // Offsets found in the lowered copy are used to cut the original text, so both must have the
  // same length byte for byte.
  const std::string lower = lowercase_ascii_text(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // The needles also match inside longer names: "Set-Cookie: a=b\nnext" hits at "Cookie:", keeps
  // "Set-Cookie:", and continues at the line break with "\nnext".
  while (auto hit = find_earliest_needle(lower, pos, {"cookie:", "authorization:"})) {
    size_t end = hit->pos + hit->len;
    out.append(text.substr(pos, end - pos));
    out += ' ';
    out += kRedacted;
    size_t eol = text.find_first_of("\r\n", end);
    pos = eol == std::string_view::npos ? text.size() : eol;
  }
  out.append(text.substr(pos));
  return out;
}

std::string redact_cookies(std::string_view text) {
  const std::string lower = lowercase_ascii_text(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (auto hit = find_earliest_needle(lower, pos, {"tovrel_session=", "__host-"})) {
    size_t value_start = hit->pos + hit->len;
    // The second needle is just a prefix, so the rest of the cookie name is read first. In
    // "__Host-sid=v1 rest" the name ends at index 10, the value starts at 11 and stops at the
    // blank at 13.
    if (lower.compare(hit->pos, hit->len, "__host-") == 0) {
      size_t name_end = value_start;
      while (name_end < text.size() && is_cookie_name_char(text[name_end])) ++name_end;
      // Without "=" this is a plain mention of the name; it is copied as it stands and the search
      // resumes behind it.
      if (name_end >= text.size() || text[name_end] != '=') {
        out.append(text.substr(pos, name_end - pos));
        pos = name_end;
        continue;
      }
      value_start = name_end + 1;
    }
    size_t value_end = value_start;
    while (value_end < text.size()) {
      char c = text[value_end];
      if (c == '"' || c == '&' || c == '\'' || c == ',' || c == ';') break;
      size_t next = value_end;
      // Reads whole code points so that a multi-byte space such as the no-break space ends the
      // value. The loop depends on next moving forward even when no code point results.
      auto cp = next_code_point(text, next);
      if (cp && is_unicode_space(*cp)) break;
      value_end = next;
    }
    out.append(text.substr(pos, value_start - pos));
    // An empty value gets no marker: "tovrel_session=;" stays unchanged.
    if (value_end > value_start) out += kRedacted;
    pos = value_end;
  }
  out.append(text.substr(pos));
  return out;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Index of the quote closing the quoted text that opens at `open`; npos when it never closes.
size_t closing_quote(std::string_view text, size_t open) {
  size_t j = open + 1;
  while (j < text.size()) {
    if (text[j] == '\\') {
      // Skips the escaped character too, so \" does not close the text; a backslash at the very
      // end steps past the end and gives npos.
      j += 2;
    } else if (text[j] == '"') {
      return j;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// Walks from one quoted text to the next, treating each as a possible member name. It needs no
// valid JSON around it, so fragments inside an error message are covered.
std::string redact_members(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t open = text.find('"', i);
    if (open == std::string_view::npos) break;
    size_t close = closing_quote(text, open);
    if (close == std::string_view::npos) break;
    size_t after = close + 1;
    size_t k = after;
    // The name is checked as written, with escapes left undecoded.
    if (is_sensitive_key(text.substr(open + 1, close - open - 1))) {
      while (k < n && is_json_space(text[k])) ++k;
      if (k < n && text[k] == ':') {
        ++k;
        while (k < n && is_json_space(text[k])) ++k;
        // The text ends after the colon: the marker is still added, so "pin": at the end becomes
        // "pin":[REDACTED].
        if (k >= n) {
          out.append(text.substr(i, k - i));
          out += kRedacted;
          return out;
        }
        if (text[k] == '"') {
          size_t vclose = closing_quote(text, k);
          out.append(text.substr(i, k + 1 - i));
          out += kRedacted;
          // An unclosed value runs to the end of the text, so the remainder is dropped and not
          // copied.
          if (vclose == std::string_view::npos) return out;
          out += '"';
          i = vclose + 1;
          continue;
        }
        // An unquoted value ends at the first of these characters: 12345, other loses 12345 and
        // keeps the comma and what follows.
        size_t vend = text.find_first_of(",}]\n ", k);
        if (vend == std::string_view::npos) vend = n;
        out.append(text.substr(i, k - i));
        out += kRedacted;
        i = vend;
        continue;
      }
    }
    // Reached for ordinary names and for secret words with no colon after them; the whole quoted
    // text is copied so that its closing quote is not taken for an opening one.
    out.append(text.substr(i, after - i));
    i = after;
  }
  out.append(text.substr(i));
  return out;
}

// The deepest nesting of objects and arrays, strings skipped; stops counting past `limit`.
size_t nesting_depth(std::string_view text, size_t limit) {
  size_t depth = 0, max = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > max) max = depth;
      // Returns limit + 1 at the first level too deep, which is enough for the caller's
      // comparison.
      if (max > limit) return max;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return max;
}

}  // namespace

bool is_sensitive_key(std::string_view key) {
  const std::string k = normalized_key(key);
  for (auto name : kSecretNames) {
    if (k == name) return true;
  }
  for (auto ending : kSecretEndings) {
    // Strictly longer, as a key equal to an ending was already caught by the name list.
    if (k.size() > ending.size() && k.compare(k.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
  }
  return false;
}

std::optional<NeedleHit> find_earliest_needle(std::string_view text, size_t start,
                                              std::initializer_list<std::string_view> needles) {
  std::optional<NeedleHit> best;
  for (auto needle : needles) {
    size_t p = text.find(needle, start);
    if (p == std::string_view::npos) continue;
    if (!best || p < best->pos) best = NeedleHit{p, needle.size()};
  }
  return best;
}

std::string redact_text(std::string_view text) {
  return redact_members(redact_cookies(redact_headers(text)));
}

Json redact_json(const Json& value) {
  if (value.is_string()) return Json(redact_text(value.get_ref<const std::string&>()));
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(redact_json(e));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] = is_sensitive_key(it.key()) ? Json(kRedacted) : redact_json(it.value());
    }
    return out;
  }
  return value;
}

// Parsing first matters for JSON on one line: the header pass runs to the end of the line, so on
// raw text a "Cookie:" inside one string would also swallow the members after it.
std::string redact_for_log(std::string_view text) {
  constexpr size_t kMaxDepth = 128;
  size_t first = text.find_first_not_of(" \t\r\n");
  // The depth is checked before parsing because redact_json recurses once per level; this bounds
  // its stack use.
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[') &&
      nesting_depth(text, kMaxDepth) <= kMaxDepth) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) {
      return dump_compact(redact_json(parsed));
    }
  }
  return redact_text(text);
}

}  // namespace morvat
