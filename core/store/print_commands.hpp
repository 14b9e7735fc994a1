#pragma once
// The page's print job commands at the connection level: their argument records, their checks
// in the order the page can rely on, and their SQL. The shell wraps each with the clock read,
// the settings copy, the store lock and the NOT_ACTIVATED answer; nothing here takes a lock.
//
// Every write is one "BEGIN IMMEDIATE" transaction that any failure rolls back, so a refused
// or failed call leaves the store as it was. Checks that need no SQL come before the
// transaction. Reads run outside a transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/paper.hpp"
#include "core/result.hpp"
#include "core/store/print_jobs.hpp"

struct sqlite3;

namespace morvat {

// The printer and paper of the device settings, copied before the store lock is taken.
struct PrinterChoice {
  std::optional<std::string> printer;
  Paper paper = Paper::Mm80;
};

struct TestArgs {
  std::string job_id;
  Json payload;
};
struct AutoArgs {
  std::string job_id;
  std::string settlement_id;
  uint32_t copies = 0;
  Json context;
};
struct AttachArgs {
  std::string job_id;
  std::string receipt_id;
  Json payload;
  bool open_drawer = false;
};
struct ManualArgs {
  std::string job_id;
  std::string receipt_id;
  uint32_t copies = 0;
  Json payload;
};
struct JobArgs {
  std::string job_id;
};
struct ListArgs {
  uint32_t limit = 0;
};

// The page's verdict after reporting one attempt to the back end.
enum class AttemptMark { Acknowledged, Terminal, RetryLater };
struct MarkArgs {
  std::string job_id;  // not checked for form: an unknown id is simply not found
  AttemptMark result = AttemptMark::Acknowledged;
};

template <>
struct RecordSpec<TestArgs> {
  static constexpr std::string_view name = "TestArgs";
  static constexpr auto fields =
      std::make_tuple(field("job_id", &TestArgs::job_id), field("payload", &TestArgs::payload));
};
template <>
struct RecordSpec<AutoArgs> {
  static constexpr std::string_view name = "AutoArgs";
  static constexpr auto fields = std::make_tuple(
      field("job_id", &AutoArgs::job_id), field("settlement_id", &AutoArgs::settlement_id),
      field("copies", &AutoArgs::copies), field("context", &AutoArgs::context));
};
template <>
struct RecordSpec<AttachArgs> {
  static constexpr std::string_view name = "AttachArgs";
  static constexpr auto fields = std::make_tuple(
      field("job_id", &AttachArgs::job_id), field("receipt_id", &AttachArgs::receipt_id),
      field("payload", &AttachArgs::payload), field("open_drawer", &AttachArgs::open_drawer));
};
template <>
struct RecordSpec<ManualArgs> {
  static constexpr std::string_view name = "ManualArgs";
  static constexpr auto fields = std::make_tuple(
      field("job_id", &ManualArgs::job_id), field("receipt_id", &ManualArgs::receipt_id),
      field("copies", &ManualArgs::copies), field("payload", &ManualArgs::payload));
};
template <>
struct RecordSpec<JobArgs> {
  static constexpr std::string_view name = "JobArgs";
  static constexpr auto fields = std::make_tuple(field("job_id", &JobArgs::job_id));
};
template <>
struct RecordSpec<ListArgs> {
  static constexpr std::string_view name = "ListArgs";
  static constexpr auto fields = std::make_tuple(field("limit", &ListArgs::limit));
};
template <>
struct EnumSpec<AttemptMark> {
  static constexpr std::string_view name = "AttemptMark";
  static constexpr std::pair<std::string_view, AttemptMark> values[] = {
      {"acknowledged", AttemptMark::Acknowledged},
      {"terminal", AttemptMark::Terminal},
      {"retry_later", AttemptMark::RetryLater}};
};
template <>
struct RecordSpec<MarkArgs> {
  static constexpr std::string_view name = "MarkArgs";
  static constexpr auto fields =
      std::make_tuple(field("job_id", &MarkArgs::job_id), field("result", &MarkArgs::result));
};

inline constexpr uint32_t kMaxPrintJobsListed = 500;
// Report failures after which an attempt is given up.
inline constexpr uint32_t kMaxReportFailures = 5;

// A test slip: the payload (an object), then a queued job of kind test, one copy.
Result<PrintJobRow, CoreError> enqueue_test_job(sqlite3* db, const StoreIdentity& identity,
                                                const TestArgs& args, const PrinterChoice& choice,
                                                int64_t now);

struct AutoJobAnswer {
  PrintJobRow job;
  bool created = false;
};
// One automatic job per settlement, for the life of the store: settlement id, context, then the
// settlement's existing job is answered as it is (created false), whatever the request's id and
// copies; else a new job awaiting its receipt (created true).
Result<AutoJobAnswer, CoreError> enqueue_auto_job(sqlite3* db, const StoreIdentity& identity,
                                                  const AutoArgs& args, const PrinterChoice& choice,
                                                  int64_t now);

// The receipt of an automatic job: receipt id, payload, then awaiting_receipt -> queued with
// the receipt's payload and the drawer flag; queued_at and updated_at become `now`.
Result<PrintJobRow, CoreError> attach_receipt(sqlite3* db, const AttachArgs& args, int64_t now);

// A receipt print the cashier asked for: receipt id, payload, then a queued job of kind manual.
// A repeated job id is the file's own refusal (STORE_SQLITE).
Result<PrintJobRow, CoreError> enqueue_manual_job(sqlite3* db, const StoreIdentity& identity,
                                                  const ManualArgs& args,
                                                  const PrinterChoice& choice, int64_t now);

// awaiting_receipt or queued -> cancelled.
Result<PrintJobRow, CoreError> cancel_print_job(sqlite3* db, std::string_view job_id, int64_t now);

// The `limit` newest jobs (created_at, then insertion, descending); the caller checks the bound.
// A row of the window that cannot be read fails the whole listing; rows beyond it are not read.
Result<std::vector<PrintJobRow>, CoreError> list_newest_print_jobs(sqlite3* db, uint32_t limit);

struct UnreportedAttempt {
  std::string job_id;
  std::string receipt_id;
  AttemptOutcome outcome = AttemptOutcome::Printed;
};
// Attempts the back end has not been told of yet, oldest change first.
Result<std::vector<UnreportedAttempt>, CoreError> list_unreported_attempts(sqlite3* db);
// [{"job_id","receipt_id","outcome"}, ...]
Json unreported_attempts_json(const std::vector<UnreportedAttempt>& attempts);

// acknowledged / terminal: mark_attempt_reported. retry_later: one more report failure,
// counting up to the largest unsigned 32-bit value; the fifth gives the attempt up. An attempt
// already acknowledged or given up is left as it is, and the mark succeeds.
Status<CoreError> mark_print_attempt(sqlite3* db, std::string_view job_id, AttemptMark mark,
                                     int64_t now);

// The page's crash recovery. The snapshot made when the store opened gives its ambiguous and
// expired jobs once; the jobs awaiting their receipt are read from the open store at every call
// (none without a store), so a page reloaded before it resumed them finds them again. The rows
// are read before the snapshot is taken: a failed read leaves the snapshot in place.
// `snapshot` is the store slot's, owned by it alone.
Result<PrintRecovery, CoreError> take_print_recovery(sqlite3* db,
                                                     std::shared_ptr<PrintRecovery>& snapshot);

}  // namespace morvat
