#pragma once
// The print job store: every reader and writer of the print_jobs table goes through here.
//
// Contract of a status change (every one in the program follows it): inside one
// "BEGIN IMMEDIATE" transaction, check the job against the statuses allowed for a named action
// (load_print_job_checked), change it with one UPDATE, read it again and check it against the
// statuses it must now have, then COMMIT; any failure rolls back. A refused change is
// PRINT_JOB_ILLEGAL_TRANSITION "print job {id} cannot {action} while {status}".
// Jobs are never deleted; created_at never changes; queued_at is set once.
//
// The reads run on the connection as they find it (inside the caller's transaction or not).
// The three writes (insert, complete, mark reported) open and end their own transaction: they
// must be called with none open and leave none open. Nothing here takes a lock: the caller
// holds the store lock for the whole call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/paper.hpp"
#include "core/result.hpp"

struct sqlite3;

namespace morvat {
struct RawPrintJobRow;
}

namespace morvat {

enum class PrintJobKind { Auto, Manual, Test };
enum class PrintJobStatus {
  AwaitingReceipt,
  Queued,
  Printing,
  Dispatched,
  Failed,
  Ambiguous,
  Expired,
  Cancelled,
};
enum class AttemptOutcome { Printed, Failed };
// The stored attempt_reported value a report mark writes.
enum class AttemptReport { Acknowledged = 1, Terminal = 2 };

const char* print_job_kind_text(PrintJobKind k);
const char* print_job_status_text(PrintJobStatus s);
const char* attempt_outcome_text(AttemptOutcome o);
std::optional<PrintJobKind> parse_print_job_kind(std::string_view t);
std::optional<PrintJobStatus> parse_print_job_status(std::string_view t);
std::optional<AttemptOutcome> parse_attempt_outcome(std::string_view t);

// One stored job, all 19 columns decoded.
struct PrintJobRow {
  std::string id;
  PrintJobKind kind = PrintJobKind::Test;
  std::string branch_id;
  std::string device_id;
  std::optional<std::string> settlement_id;
  std::optional<std::string> receipt_id;
  uint32_t copies = 1;
  Paper paper = Paper::Mm80;
  std::optional<std::string> printer;
  std::optional<Json> payload;
  PrintJobStatus status = PrintJobStatus::Queued;
  std::optional<std::string> error_code;
  int64_t created_at = 0;
  std::optional<int64_t> queued_at;
  int64_t updated_at = 0;
  std::optional<AttemptOutcome> attempt_outcome;
  uint8_t attempt_reported = 0;  // 0 not yet, 1 acknowledged, 2 given up
  uint32_t report_failures = 0;
  bool open_drawer = false;

  bool operator==(const PrintJobRow&) const = default;
};

// The crash-recovery snapshot made when the store opens, handed to the page once.
struct PrintRecovery {
  std::vector<PrintJobRow> ambiguous;  // found printing: whether paper came out is unknown
  std::vector<PrintJobRow> expired;    // waited too long for their receipt or their turn
  std::vector<PrintJobRow> resumable;  // still awaiting their receipt
};

struct PrintTarget {
  std::optional<std::string> printer;
  uint32_t copies = 1;
  Paper paper = Paper::Mm80;
};

struct NewPrintJob {
  std::optional<std::string> payload;  // compact JSON text from check_print_payload
  std::string id;
  PrintTarget target;
  std::optional<std::string> settlement_id;
  std::optional<std::string> receipt_id;
  bool open_drawer = false;
  PrintJobKind kind = PrintJobKind::Test;
  PrintJobStatus status = PrintJobStatus::Queued;  // awaiting_receipt or queued
};

// The store's identity; never values from the page.
struct StoreIdentity {
  std::string branch_id;
  std::string device_id;
};

inline constexpr size_t kMaxPrintPayloadBytes = 262144;
inline constexpr uint32_t kMaxPrintCopies = 5;
inline constexpr size_t kMaxPrinterNameBytes = 256;
// A job awaiting its receipt or its turn for longer than this expires.
inline constexpr int64_t kPrintJobExpiryMs = 600000;

// "SELECT {columns} FROM print_jobs {tail}"; the tail must take no parameter.
Result<std::vector<PrintJobRow>, CoreError> select_print_jobs(sqlite3* db, std::string_view tail);
// The same with exactly one parameter, bound as ?1.
Result<std::vector<PrintJobRow>, CoreError> select_print_jobs_with_text(sqlite3* db,
                                                                        std::string_view tail,
                                                                        std::string_view param);
// The same with one integer parameter, bound as ?1.
Result<std::vector<PrintJobRow>, CoreError> select_print_jobs_with_int(sqlite3* db,
                                                                       std::string_view tail,
                                                                       int64_t param);
Result<std::optional<PrintJobRow>, CoreError> get_print_job(sqlite3* db, std::string_view id);
// NOT_FOUND "print job {id}", or the row when its status is one of `allowed`.
Result<PrintJobRow, CoreError> load_print_job_checked(sqlite3* db, std::string_view id,
                                                      std::initializer_list<PrintJobStatus> allowed,
                                                      std::string_view action);
CoreError illegal_transition_error(const PrintJobRow& row, std::string_view action);
// The decoding rules of a raw row; STORED_DATA_INVALID naming the value at fault.
Result<PrintJobRow, CoreError> decode_print_job_row(const RawPrintJobRow& raw);

// Absent passes; else 1..256 bytes, no character below U+0020 nor in U+007F..U+009F.
// INVALID_INPUT "printer_name is invalid".
Status<CoreError> check_printer_name(const std::optional<std::string>& name);
// An object, written compactly, at most 262,144 bytes; answers the compact text.
Result<std::string, CoreError> check_print_payload(const Json& payload);

Result<PrintJobRow, CoreError> insert_print_job(sqlite3* db, const StoreIdentity& identity,
                                                const NewPrintJob& job, int64_t now);
// Ends a printing attempt: dispatched without a code, failed with one.
Result<PrintJobRow, CoreError> complete_print_job(sqlite3* db, std::string_view id,
                                                  const std::optional<std::string>& error_code,
                                                  int64_t now);
// Records that the attempt was reported; a repeated mark answers the job unchanged.
Result<PrintJobRow, CoreError> mark_attempt_reported(sqlite3* db, std::string_view id,
                                                     AttemptReport mark, int64_t now);

}  // namespace morvat
