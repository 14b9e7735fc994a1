/*
 * Carries out print job requests as checked changes to print_jobs, or reads rows back from it. The
 * enqueue calls check their input, build the row through one helper and leave the insert to
 * insert_print_job. Attaching, cancelling and counting a report failure instead open a
 * transaction, load the row with the statuses it may have, update it and commit. That load is what
 * guards the transition, because the UPDATE statements match on the id alone. An attempt with a
 * receipt stays listed as unreported until a mark moves attempt_reported away from 0.
 */
#include "core/store/print_commands.hpp"

#include <limits>
#include <utility>

#include "core/store/print_queue.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

using S = PrintJobStatus;

// Statuses in which a report failure may be recorded. The list has static lifetime, so the array
// behind it stays valid for every call.
const std::initializer_list<S> kReportable = {S::Dispatched, S::Failed, S::Ambiguous};

// A new job on the printer and paper of the settings copy.
NewPrintJob new_job(std::string id, PrintJobKind kind, PrintJobStatus status,
                    const PrinterChoice& choice, uint32_t copies, std::string payload) {
  // Settlement and receipt ids stay at their defaults here; callers that have one set it before
  // the insert.
  NewPrintJob job;
  job.payload = std::move(payload);
  job.id = std::move(id);
  job.target = PrintTarget{choice.printer, copies, choice.paper};
  job.kind = kind;
  job.status = status;
  return job;
}

// retry_later: one more failed report; the fifth gives the attempt up.
Status<CoreError> record_report_failure(sqlite3* db, std::string_view job_id, int64_t now) {
  constexpr std::string_view kAction = "record a report failure";
  // The write lock is taken before the row is read, so no other connection can change the count
  // between the load and the UPDATE.
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_TRY(job, load_print_job_checked(db, job_id, kReportable, kAction));
  // The status alone does not prove that there is an attempt to report: a failed job whose outcome
  // is NULL is refused here.
  if (!job.attempt_outcome) {
    return err(illegal_transition_error(job, "record a report failure without an attempt"));
  }
  if (job.attempt_reported != 0) {
    tx.rollback();  // acknowledged or given up: final
    return Unit{};
  }
  // The count stops at the largest value, because wrapping to 0 would put a given-up attempt back
  // under the limit.
  const uint32_t failures = job.report_failures == std::numeric_limits<uint32_t>::max()
                                ? job.report_failures
                                : job.report_failures + 1;
  // 2 means given up and 0 means still to be reported. A fourth failure (3 + 1) keeps 0 and the
  // attempt stays listed; a fifth (4 + 1) stores 2.
  const int64_t reported = failures >= kMaxReportFailures ? 2 : 0;
  {
    // The inner block ends the statement's life before the commit.
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db,
                       "UPDATE print_jobs SET report_failures = ?2, attempt_reported = ?3, "
                       "updated_at = ?4 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, job_id));
    MORVAT_CHECK(st.bind_int(2, failures));
    MORVAT_CHECK(st.bind_int(3, reported));
    MORVAT_CHECK(st.bind_int(4, now));
    MORVAT_CHECK(st.run());
  }
  MORVAT_CHECK(tx.commit());
  return Unit{};
}

}  // namespace

Result<PrintJobRow, CoreError> enqueue_test_job(sqlite3* db, const StoreIdentity& identity,
                                                const TestArgs& args, const PrinterChoice& choice,
                                                int64_t now) {
  MORVAT_TRY(payload, check_print_payload(args.payload));
  return insert_print_job(
      db, identity, new_job(args.job_id, PrintJobKind::Test, S::Queued, choice, 1, std::move(payload)),
      now);
}

Result<AutoJobAnswer, CoreError> enqueue_auto_job(sqlite3* db, const StoreIdentity& identity,
                                                  const AutoArgs& args, const PrinterChoice& choice,
                                                  int64_t now) {
  MORVAT_CHECK(check_identifier("settlement_id", args.settlement_id));
  MORVAT_TRY(payload, check_print_payload(args.context));
  // This lookup comes before the job id and copies are judged, so a repeated request gets its
  // existing job even when those values would be refused for a new one.
  MORVAT_TRY(existing, select_print_jobs_with_text(
                           db, "WHERE kind = 'auto' AND settlement_id = ?1", args.settlement_id));
  if (!existing.empty()) return AutoJobAnswer{std::move(existing.front()), false};
  NewPrintJob job = new_job(args.job_id, PrintJobKind::Auto, S::AwaitingReceipt, choice,
                            args.copies, std::move(payload));
  job.settlement_id = args.settlement_id;
  MORVAT_TRY(row, insert_print_job(db, identity, job, now));
  return AutoJobAnswer{std::move(row), true};
}

Result<PrintJobRow, CoreError> attach_receipt(sqlite3* db, const AttachArgs& args, int64_t now) {
  constexpr std::string_view kAction = "attach a receipt";
  MORVAT_CHECK(check_identifier("receipt_id", args.receipt_id));
  MORVAT_TRY(payload, check_print_payload(args.payload));
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  // Only the check matters here: a job in another status returns its error before anything is
  // written, so a second receipt cannot replace the first.
  MORVAT_TRY(before, load_print_job_checked(db, args.job_id, {S::AwaitingReceipt}, kAction));
  {
    // Parameters are bound by number, not by place in the text: ?4 fills both queued_at and
    // updated_at, and ?5 stands before it.
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db,
                       "UPDATE print_jobs SET receipt_id = ?2, payload = ?3, open_drawer = ?5, "
                       "status = 'queued',\n"
                       "queued_at = ?4, updated_at = ?4\n"
                       "WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, args.job_id));
    MORVAT_CHECK(st.bind_text(2, args.receipt_id));
    MORVAT_CHECK(st.bind_text(3, payload));
    MORVAT_CHECK(st.bind_int(4, now));
    MORVAT_CHECK(st.bind_int(5, args.open_drawer ? 1 : 0));
    MORVAT_CHECK(st.run());
  }
  // Reading the row again inside the transaction gives the caller the stored values, and a row
  // that cannot be read back undoes the update.
  MORVAT_TRY(after, load_print_job_checked(db, args.job_id, {S::Queued}, kAction));
  MORVAT_CHECK(tx.commit());
  return after;
}

Result<PrintJobRow, CoreError> enqueue_manual_job(sqlite3* db, const StoreIdentity& identity,
                                                  const ManualArgs& args,
                                                  const PrinterChoice& choice, int64_t now) {
  MORVAT_CHECK(check_identifier("receipt_id", args.receipt_id));
  MORVAT_TRY(payload, check_print_payload(args.payload));
  NewPrintJob job = new_job(args.job_id, PrintJobKind::Manual, S::Queued, choice, args.copies,
                            std::move(payload));
  job.receipt_id = args.receipt_id;
  return insert_print_job(db, identity, job, now);
}

Result<PrintJobRow, CoreError> cancel_print_job(sqlite3* db, std::string_view job_id, int64_t now) {
  constexpr std::string_view kAction = "be cancelled";
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  // A job that has reached printing or a later status is refused, so cancelling cannot overwrite
  // the result of a print.
  MORVAT_TRY(before, load_print_job_checked(db, job_id, {S::AwaitingReceipt, S::Queued}, kAction));
  {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db, "UPDATE print_jobs SET status = 'cancelled', updated_at = ?2 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, job_id));
    MORVAT_CHECK(st.bind_int(2, now));
    MORVAT_CHECK(st.run());
  }
  MORVAT_TRY(after, load_print_job_checked(db, job_id, {S::Cancelled}, kAction));
  MORVAT_CHECK(tx.commit());
  return after;
}

Result<std::vector<PrintJobRow>, CoreError> list_newest_print_jobs(sqlite3* db, uint32_t limit) {
  // Jobs created at the same time are told apart by rowid, which keeps the order and the edge of
  // the window stable.
  return select_print_jobs_with_int(db, "ORDER BY created_at DESC, rowid DESC LIMIT ?1", limit);
}

Result<std::vector<UnreportedAttempt>, CoreError> list_unreported_attempts(sqlite3* db) {
  // A failed report moves updated_at, so that attempt goes behind those that have waited longer.
  MORVAT_TRY(rows, select_print_jobs(db,
                                     "WHERE attempt_outcome IS NOT NULL AND attempt_reported = 0 "
                                     "ORDER BY updated_at, rowid"));
  std::vector<UnreportedAttempt> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    // The report needs a receipt id, and a test job is stored without one, so such rows are passed
    // over. The check also makes both dereferences below valid.
    if (!row.receipt_id || !row.attempt_outcome) continue;
    out.push_back({std::move(row.id), std::move(*row.receipt_id), *row.attempt_outcome});
  }
  return out;
}

Json unreported_attempts_json(const std::vector<UnreportedAttempt>& attempts) {
  Json list = Json::array();
  for (const auto& a : attempts) {
    Json item = Json::object();
    item["job_id"] = a.job_id;
    item["receipt_id"] = a.receipt_id;
    item["outcome"] = attempt_outcome_text(a.outcome);
    list.push_back(std::move(item));
  }
  return list;
}

Status<CoreError> mark_print_attempt(sqlite3* db, std::string_view job_id, AttemptMark mark,
                                     int64_t now) {
  switch (mark) {
    case AttemptMark::Acknowledged:
    case AttemptMark::Terminal: {
      // Both final verdicts take the same path and differ only in the value stored; the retry
      // verdict needs the counting above.
      const auto report =
          mark == AttemptMark::Acknowledged ? AttemptReport::Acknowledged : AttemptReport::Terminal;
      MORVAT_CHECK(mark_attempt_reported(db, job_id, report, now));
      return Unit{};
    }
    case AttemptMark::RetryLater:
      return record_report_failure(db, job_id, now);
  }
  return Unit{};
}

Result<PrintRecovery, CoreError> take_print_recovery(sqlite3* db,
                                                     std::shared_ptr<PrintRecovery>& snapshot) {
  std::vector<PrintJobRow> waiting;
  if (db) {
    // A failed read returns from here, before the exchange below has touched the snapshot.
    MORVAT_TRY(rows, select_awaiting_receipt_jobs(db));
    waiting = std::move(rows);
  }
  PrintRecovery out;
  // The exchange leaves the caller's pointer null, so the next call skips this block and answers
  // both lists empty.
  if (std::shared_ptr<PrintRecovery> taken = std::exchange(snapshot, nullptr)) {
    out.ambiguous = std::move(taken->ambiguous);
    out.expired = std::move(taken->expired);
  }
  // The snapshot's own resumable list is not used: it dates from the opening and may hold jobs
  // that have since been queued or cancelled.
  out.resumable = std::move(waiting);
  return out;
}

}  // namespace morvat
