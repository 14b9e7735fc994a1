// parse_http_date: an accepted date lies in the years 1970 to 9999.
#include "core/http/http_date.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ms = parse_http_date(fuzz::text_of(data, size));
  if (!ms) return 0;
  static const int64_t first = days_from_civil(1970, 1, 1) * 86'400'000;
  // An exclusive end, the first millisecond of year 10000: 9999-12-31 23:59:59 still passes, one
  // second later aborts.
  static const int64_t after_last = days_from_civil(10000, 1, 1) * 86'400'000;
  fuzz::require(*ms >= first && *ms < after_last, "a date outside 1970..9999");
  // The value counts milliseconds, so whole seconds leave no remainder; 1500 would abort.
  fuzz::require(*ms % 1000 == 0, "an HTTP date with a fraction of a second");
  return 0;
}
