#pragma once
// The print worker's three transactions on the device store, at the connection level. The
// shell wraps each with the store lock, the NOT_ACTIVATED answer and the clock read.
//
// At most one job is printing at any time: a claim takes nothing while one is. A job stays
// printing until its outcome is recorded; the store opener turns a job still printing at the
// next start into ambiguous.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/print_jobs.hpp"

struct sqlite3;

namespace morvat {

// How one print attempt ended.
struct AttemptPrinted {};
struct AttemptFailed {
  std::string code;  // NO_PRINTER, RENDER_FAILED, PRINT_FAILED, ...
};
struct AttemptAmbiguous {};  // timed out or interrupted: nobody knows whether paper came out
using PrintAttemptResult = std::variant<AttemptPrinted, AttemptFailed, AttemptAmbiguous>;

// The oldest queued job, now printing; none while a job is printing or none is queued.
Result<std::optional<PrintJobRow>, CoreError> claim_next_print_job_at(sqlite3* db, int64_t now);
// Whether some job waits for its turn (one cheap read, no transaction).
Result<bool, CoreError> print_job_queued(sqlite3* db);
// The job as stored after its outcome; it must be printing.
Result<PrintJobRow, CoreError> record_print_outcome_at(sqlite3* db, std::string_view id,
                                                       const PrintAttemptResult& result,
                                                       int64_t now);
// One transaction around expire_print_jobs.
Result<std::vector<PrintJobRow>, CoreError> run_print_expiry_at(sqlite3* db, int64_t now);

// Expires every job awaiting its receipt or its turn created more than 600,000 ms before now,
// in created_at order. Runs inside the caller's transaction; the caller rolls back on error,
// so a pass expires every due job or none.
Result<std::vector<PrintJobRow>, CoreError> expire_print_jobs(sqlite3* db, int64_t now);

// Every automatic job still awaiting its receipt, oldest first (created_at, then insertion):
// the jobs the page may resume with their stored context.
Result<std::vector<PrintJobRow>, CoreError> select_awaiting_receipt_jobs(sqlite3* db);

// Turns every job still printing into ambiguous ("failed" outcome when it has a receipt),
// inside the caller's transaction; answers them in queued_at order.
Result<std::vector<PrintJobRow>, CoreError> make_printing_jobs_ambiguous(sqlite3* db, int64_t now);

}  // namespace morvat
