/*
 * Opens, appends to and closes the timing file within one call, under a lock shared by callers.
 */
#include "printing/print_timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace morvat {

void note_print_phase([[maybe_unused]] std::string_view phase,
                      [[maybe_unused]] double milliseconds) {
#ifdef MORVAT_TEST_BUILD
  // The environment is read at the first call only; setting the variable later changes nothing.
  static const char* file = std::getenv("MORVAT_PRINT_TIMINGS");
  if (!file || !*file) return;
  static std::mutex m;
  std::lock_guard lk(m);
  if (std::FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%.*s %.3f\n", static_cast<int>(phase.size()), phase.data(), milliseconds);
    std::fclose(out);
  }
#endif
}

}  // namespace morvat
