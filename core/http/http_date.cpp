/*
 * Turns the text of an HTTP-date into milliseconds since 1970-01-01 UTC, and does the calendar
 * arithmetic itself. The text is trimmed and offered to one reader per date form; each checks the
 * fixed punctuation and fills a Fields, without judging whether the numbers make a real date. The
 * range, day-of-month and week-day checks follow once, for whichever form matched. Any failure
 * along the way ends in an empty optional.
 */
#include "core/http/http_date.hpp"

#include <array>
#include <string>

namespace morvat {

namespace {

constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday",
                                                       "Wednesday", "Thursday", "Friday",
                                                       "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `pos`.
std::optional<int> digits(std::string_view s, size_t pos, size_t n) {
  // Too short a text is a refusal, not an out-of-range read, so callers may ask for fields before
  // knowing that they exist. Signs and blanks fail the digit test.
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!is_digit(s[pos + i])) return std::nullopt;
    v = v * 10 + (s[pos + i] - '0');
  }
  return v;
}

// The position in the table is the result, so a week day comes out as 0 = Sunday, while callers
// add 1 to a month. The match is exact, letter case included.
std::optional<int> index_of(std::string_view word, const auto& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == word) return static_cast<int>(i);
  return std::nullopt;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12, as it indexes the table; parse_http_date tests the month earlier in the same
  // condition.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

struct Fields {
  int weekday = -1;  // 0 = Sunday
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "HH:MM:SS" at pos.
bool read_time(std::string_view s, size_t pos, Fields& f) {
  auto h = digits(s, pos, 2), m = digits(s, pos + 3, 2), sec = digits(s, pos + 6, 2);
  // The digit results are tested first: once the seconds were read, the text reaches pos + 8 and
  // both colon positions exist.
  if (!h || !m || !sec || s[pos + 2] != ':' || s[pos + 5] != ':') return false;
  f.hour = *h;
  f.minute = *m;
  f.second = *sec;
  return true;
}

// Sun, 06 Nov 1994 08:49:37 GMT
std::optional<Fields> imf_fixdate(std::string_view s) {
  // The size is compared first, which keeps the fixed positions after it within the text.
  if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' ||
      s.substr(25) != " GMT")
    return std::nullopt;
  Fields f;
  auto wd = index_of(s.substr(0, 3), kShortDays);
  auto day = digits(s, 5, 2);
  auto mon = index_of(s.substr(8, 3), kMonths);
  auto year = digits(s, 12, 4);
  if (!wd || !day || !mon || !year || !read_time(s, 17, f)) return std::nullopt;
  f.weekday = *wd;
  f.day = *day;
  f.month = *mon + 1;
  f.year = *year;
  return f;
}

// Sunday, 06-Nov-94 08:49:37 GMT
std::optional<Fields> rfc850(std::string_view s) {
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto wd = index_of(s.substr(0, comma), kLongDays);
  // The long day name varies in length, so offsets count from the comma: ", 06-Nov-94 08:49:37
  // GMT" is 24 characters for any day.
  std::string_view rest = s.substr(comma);
  if (!wd || rest.size() != 24 || rest.substr(0, 2) != ", " || rest[4] != '-' || rest[8] != '-' ||
      rest[11] != ' ' || rest.substr(20) != " GMT")
    return std::nullopt;
  Fields f;
  auto day = digits(rest, 2, 2);
  auto mon = index_of(rest.substr(5, 3), kMonths);
  auto yy = digits(rest, 9, 2);
  if (!day || !mon || !yy || !read_time(rest, 12, f)) return std::nullopt;
  f.weekday = *wd;
  f.day = *day;
  f.month = *mon + 1;
  // Two-digit years split at 70: 94 gives 1994 and 69 gives 2069, so none lands before 1970.
  f.year = *yy < 70 ? 2000 + *yy : 1900 + *yy;
  return f;
}

// Sun Nov  6 08:49:37 1994
std::optional<Fields> asctime_form(std::string_view s) {
  if (s.size() != 24 || s[3] != ' ' || s[7] != ' ' || s[10] != ' ' || s[19] != ' ')
    return std::nullopt;
  Fields f;
  auto wd = index_of(s.substr(0, 3), kShortDays);
  auto mon = index_of(s.substr(4, 3), kMonths);
  // A one-digit day is padded with a blank to keep the width: " 6" and "06" both give 6.
  std::optional<int> day = s[8] == ' ' ? digits(s, 9, 1) : digits(s, 8, 2);
  auto year = digits(s, 20, 4);
  if (!wd || !mon || !day || !year || !read_time(s, 11, f)) return std::nullopt;
  f.weekday = *wd;
  f.day = *day;
  f.month = *mon + 1;
  f.year = *year;
  return f;
}

}  // namespace

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 January is (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01: era 4, yoe 369, doe 135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::optional<int64_t> parse_http_date(std::string_view text) {
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_ws(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ws(text.back())) text.remove_suffix(1);
  for (unsigned char c : text)
    if (c >= 0x80) return std::nullopt;

  // At most one form can match, by length: 29, 30 to 33, or 24 characters.
  std::optional<Fields> f = imf_fixdate(text);
  if (!f) f = rfc850(text);
  if (!f) f = asctime_form(text);
  if (!f) return std::nullopt;

  if (f->year < 1970 || f->year > 9999 || f->month < 1 || f->month > 12 || f->day < 1 ||
      f->day > days_in_month(f->year, f->month) || f->hour > 23 || f->minute > 59 ||
      f->second > 59)
    return std::nullopt;
  // 1994-11-06 is day 9075, and (9075 + 4) % 7 = 0, a Sunday. Years from 1970 keep days at 0 or
  // more, so the remainder is never negative.
  const int64_t days = days_from_civil(f->year, f->month, f->day);
  // 1970-01-01 was a Thursday (4).
  if ((days + 4) % 7 != f->weekday) return std::nullopt;
  return ((days * 24 + f->hour) * 60 + f->minute) * 60000LL + f->second * 1000LL;
}

}  // namespace morvat
