#pragma once
// Masking of secrets with "[REDACTED]" before anything is logged or exported: session cookies,
// cookie and authorization header values, and the values of members whose names mark them as
// secret. Pure functions; they cannot fail.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace morvat {

inline constexpr const char* kRedacted = "[REDACTED]";

// A member name that holds a secret. The name is compared with its ASCII letters lowered and
// its "_" and "-" dropped, so "accessToken", "session-token", "Card_PIN" and "apiKey" are all
// caught: it is secret when it equals one of the secret names (pin, password, signature,
// publickey, cookie, setcookie, authorization, secret, token, apikey, privatekey, pincode) or
// ends with one of the secret endings (pin, password, signature, secret, token, cookie, apikey,
// privatekey). "tokens", "pinned" and "cookies" are not secret.
bool is_sensitive_key(std::string_view key);

struct NeedleHit {
  size_t pos;
  size_t len;
};
// The earliest occurrence at or after `start` of any needle; at one position the needle listed
// first wins.
std::optional<NeedleHit> find_earliest_needle(std::string_view text, size_t start,
                                              std::initializer_list<std::string_view> needles);

// Three passes over a text: header values after "cookie:" / "authorization:" up to the line's
// end; session cookie values ("tovrel_session=", "__Host-{name}="); and JSON-like members
// "secret-name": value.
std::string redact_text(std::string_view text);

// A redacted copy: secret members' values become "[REDACTED]" whatever they were, strings go
// through redact_text, everything else stays.
Json redact_json(const Json& value);

// A text that reads as one JSON object or array (at most 128 levels deep) is redacted as JSON
// and written back compactly; any other text goes through redact_text.
std::string redact_for_log(std::string_view text);

}  // namespace morvat
