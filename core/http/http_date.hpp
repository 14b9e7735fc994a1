#pragma once
// HTTP-date (RFC 9110): the IMF-fixdate, the obsolete RFC 850 form and the asctime form.
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvat {

// Milliseconds since 1970-01-01 UTC, or nothing when the text is not a valid HTTP-date:
// white space around it is ignored; the year must lie in 1970..9999, the day must exist in
// its month, and the week day must be the date's own.
std::optional<int64_t> parse_http_date(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

}  // namespace morvat
