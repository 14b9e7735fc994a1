/*
 * Runs the print queue's database calls for a caller that holds only the shell core. A shared
 * template locks the store, checks that one is open, takes the time and turns a core error into an
 * IpcError; the functions below it hand it the database call as a lambda. The time reaches the
 * queue code as an argument, so every timestamp within one transaction comes from the same
 * reading.
 */
#include "printing/job_transactions.hpp"

#include "state/shell_state.hpp"

namespace morvat {

namespace {
// The common frame: store lock, NOT_ACTIVATED, one clock read, errors as IpcError.
template <typename T, typename Body>
Result<T, IpcError> with_open_store(ShellCore& core, Body body) {
  // The slot is held until the function returns, so the body uses the database under the lock.
  auto slot = core.lock_store();
  if (!slot->store) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
  const int64_t now = core.now_ms();
  auto r = body(slot->store->db(), now);
  if (!r) return err(ipc_error_from_core(std::move(r).error()));
  return std::move(r).value();
}
}  // namespace

Result<std::optional<PrintJobRow>, IpcError> claim_next_print_job(std::shared_ptr<ShellCore> core) {
  return with_open_store<std::optional<PrintJobRow>>(
      *core, [](sqlite3* db, int64_t now) { return claim_next_print_job_at(db, now); });
}

Result<PrintJobRow, IpcError> record_print_outcome(std::shared_ptr<ShellCore> core, std::string job_id,
                                                   PrintAttemptResult result) {
  return with_open_store<PrintJobRow>(*core, [&](sqlite3* db, int64_t now) {
    return record_print_outcome_at(db, job_id, result, now);
  });
}

Result<std::vector<PrintJobRow>, IpcError> run_print_expiry(std::shared_ptr<ShellCore> core) {
  return with_open_store<std::vector<PrintJobRow>>(
      *core, [](sqlite3* db, int64_t now) { return run_print_expiry_at(db, now); });
}

Result<bool, IpcError> print_job_queued(std::shared_ptr<ShellCore> core) {
  return with_open_store<bool>(*core, [](sqlite3* db, int64_t) { return print_job_queued(db); });
}

}  // namespace morvat
