#pragma once
// The print worker's store transactions as blocking bodies: each takes the store lock,
// answers NOT_ACTIVATED without an open store (no SQL, no clock read), reads the clock once
// and runs its one transaction. Run them on the blocking pool, never inside a render or print.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/print_queue.hpp"

namespace morvat {

class ShellCore;

Result<std::optional<PrintJobRow>, IpcError> claim_next_print_job(std::shared_ptr<ShellCore> core);
Result<PrintJobRow, IpcError> record_print_outcome(std::shared_ptr<ShellCore> core, std::string job_id,
                                                   PrintAttemptResult result);
Result<std::vector<PrintJobRow>, IpcError> run_print_expiry(std::shared_ptr<ShellCore> core);
// How many jobs are queued (a read only).
Result<int64_t, IpcError> count_queued_print_jobs(std::shared_ptr<ShellCore> core);

}  // namespace morvat
