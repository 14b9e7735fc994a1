/*
 * Moves print_jobs rows through the queue: waiting jobs are claimed for printing or expired, and
 * printing jobs get their outcome. The claim, the ambiguous outcome and the expiry pass open an
 * immediate transaction here, while expire_print_jobs and make_printing_jobs_ambiguous work inside
 * the one their caller holds. A status is written by a plain UPDATE on the id and the row is then
 * read back through load_print_job_checked, so callers get the stored row and not a patched copy.
 */
#include "core/store/print_queue.hpp"

#include <limits>

#include "core/store/rows.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"

namespace morvat {

namespace {

// The UPDATE of "become ambiguous": the outcome is "failed" for a job with a receipt.
Status<CoreError> set_ambiguous(sqlite3* db, const PrintJobRow& job, int64_t now) {
  // The WHERE clause tests only the id, so callers must already know the job is printing.
  // error_code is left out of the SET list and keeps its earlier value.
  MORVAT_TRY(st, sql::Statement::prepare_cached(db,
                                         "UPDATE print_jobs SET status = 'ambiguous', "
                                         "attempt_outcome = ?2, updated_at = ?3 WHERE id = ?1"));
  MORVAT_CHECK(st.bind_text(1, job.id));
  MORVAT_CHECK(st.bind_optional_text(
      2, job.receipt_id ? std::optional<std::string>("failed") : std::nullopt));
  MORVAT_CHECK(st.bind_int(3, now));
  MORVAT_CHECK(st.run());
  return Unit{};
}

// The query must be a SELECT EXISTS, which gives exactly one row holding 0 or 1; that is why a
// missing row is an error and not a "no".
Result<bool, CoreError> any_with_status(sqlite3* db, const char* exists_query) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, exists_query));
  MORVAT_TRY(has_row, st.step());
  if (!has_row) return err(core_error_from_sqlite(sql::own_error("the query returned no row")));
  MORVAT_TRY(v, st.int64(0));
  // Stepping stopped on the row, not at the end, so the reset is what finishes the read on this
  // cached statement.
  st.reset();
  return v != 0;
}

Result<bool, CoreError> any_printing(sqlite3* db) {
  return any_with_status(db, "SELECT EXISTS (SELECT 1 FROM print_jobs WHERE status = 'printing')");
}

}  // namespace

Result<bool, CoreError> print_job_queued(sqlite3* db) {
  return any_with_status(db, "SELECT EXISTS (SELECT 1 FROM print_jobs WHERE status = 'queued')");
}

Result<std::optional<PrintJobRow>, CoreError> claim_next_print_job_at(sqlite3* db, int64_t now) {
  // Taking the write lock before the busy check keeps another connection from claiming a job
  // between that check and the UPDATE.
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_TRY(busy, any_printing(db));
  if (busy) return std::optional<PrintJobRow>{};  // the guard rolls back
  MORVAT_TRY(next, select_print_jobs(db, "WHERE status = 'queued' ORDER BY queued_at, rowid LIMIT 1"));
  if (next.empty()) return std::optional<PrintJobRow>{};
  {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db, "UPDATE print_jobs SET status = 'printing', updated_at = ?2 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, next.front().id));
    MORVAT_CHECK(st.bind_int(2, now));
    MORVAT_CHECK(st.run());
  }
  // Until the commit below, any error return leaves the job queued for a later claim.
  MORVAT_TRY(claimed, load_print_job_checked(db, next.front().id, {PrintJobStatus::Printing},
                                             "start printing"));
  MORVAT_CHECK(tx.commit());
  return std::optional<PrintJobRow>(std::move(claimed));
}

Result<PrintJobRow, CoreError> record_print_outcome_at(sqlite3* db, std::string_view id,
                                                       const PrintAttemptResult& result,
                                                       int64_t now) {
  // Printed and failed attempts return before this function begins a transaction, so
  // complete_print_job is not called inside one opened here. Only the ambiguous case continues
  // below.
  if (std::holds_alternative<AttemptPrinted>(result)) {
    return complete_print_job(db, id, std::nullopt, now);
  }
  if (const auto* failed = std::get_if<AttemptFailed>(&result)) {
    return complete_print_job(db, id, failed->code, now);
  }
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  // Refuses a repeated outcome: the second call finds the job ambiguous, not printing. The row
  // also supplies the receipt_id that set_ambiguous needs.
  MORVAT_TRY(before, load_print_job_checked(db, id, {PrintJobStatus::Printing}, "become ambiguous"));
  MORVAT_CHECK(set_ambiguous(db, before, now));
  MORVAT_TRY(after, load_print_job_checked(db, id, {PrintJobStatus::Ambiguous}, "become ambiguous"));
  MORVAT_CHECK(tx.commit());
  return after;
}

Result<std::vector<PrintJobRow>, CoreError> run_print_expiry_at(sqlite3* db, int64_t now) {
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_TRY(expired, expire_print_jobs(db, now));
  MORVAT_CHECK(tx.commit());
  return expired;
}

Result<std::vector<PrintJobRow>, CoreError> expire_print_jobs(sqlite3* db, int64_t now) {
  // Clamps instead of overflowing when now is close to the smallest int64; no created_at is below
  // that cutoff, so nothing expires. Normally, with 600,000 ms and now = 10,000,000, the cutoff is
  // 9,400,000: a job created at 9,399,999 expires and one created at 9,400,000 stays.
  const int64_t cutoff = now < std::numeric_limits<int64_t>::min() + kPrintJobExpiryMs
                             ? std::numeric_limits<int64_t>::min()
                             : now - kPrintJobExpiryMs;
  // The due rows are all read and decoded before the first UPDATE, because changing status while
  // the SELECT filters on it could disturb the walk. A row that fails to decode therefore ends the
  // pass before anything is written.
  std::vector<PrintJobRow> due;
  {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db, std::string("SELECT ") + kPrintJobColumns +
                               " FROM print_jobs WHERE status IN ('awaiting_receipt', 'queued') "
                               "AND created_at < ?1 ORDER BY created_at, rowid"));
    MORVAT_CHECK(st.bind_int(1, cutoff));
    MORVAT_TRY(raws, (collect_rows<RawPrintJobRow>(st, next_raw_print_job_row)));
    for (const auto& raw : raws) {
      MORVAT_TRY(row, decode_print_job_row(raw));
      due.push_back(std::move(row));
    }
  }
  std::vector<PrintJobRow> out;
  out.reserve(due.size());
  for (const auto& job : due) {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db, "UPDATE print_jobs SET status = 'expired', updated_at = ?2 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, job.id));
    MORVAT_CHECK(st.bind_int(2, now));
    MORVAT_CHECK(st.run());
    MORVAT_TRY(row, load_print_job_checked(db, job.id, {PrintJobStatus::Expired}, "expire"));
    out.push_back(std::move(row));
  }
  return out;
}

Result<std::vector<PrintJobRow>, CoreError> select_awaiting_receipt_jobs(sqlite3* db) {
  return select_print_jobs(db, "WHERE status = 'awaiting_receipt' ORDER BY created_at, rowid");
}

Result<std::vector<PrintJobRow>, CoreError> make_printing_jobs_ambiguous(sqlite3* db, int64_t now) {
  // The list is taken first, since each UPDATE below removes its job from this filter.
  MORVAT_TRY(printing, select_print_jobs(db, "WHERE status = 'printing' ORDER BY queued_at, rowid"));
  std::vector<PrintJobRow> out;
  out.reserve(printing.size());
  for (const auto& job : printing) {
    MORVAT_CHECK(set_ambiguous(db, job, now));
    MORVAT_TRY(row, load_print_job_checked(db, job.id, {PrintJobStatus::Ambiguous},
                                           "become ambiguous"));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace morvat
