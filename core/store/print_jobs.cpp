/*
 * Turns print job requests into print_jobs rows and turns rows back into checked values. Reads
 * share one path: select_sql puts the column list before the caller's tail, the raw rows are
 * collected, and decode_print_job_row checks them one by one. The writes begin an immediate
 * transaction, change one row, and read it back through that same path before the commit, so a row
 * that would not decode is not kept. Once a transaction has begun, an early error return leaves it
 * uncommitted and relies on the transaction object to end it.
 */
#include "core/store/print_jobs.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/store/rows.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

// These three tables are indexed by enum value, so their order must match the enum declarations.
// The texts are also what the table stores: renaming one makes existing rows with the old text
// fail to decode.
constexpr std::array<const char*, 3> kKinds = {"auto", "manual", "test"};
// Eight texts for eight statuses; "ambiguous" sits at index 5, the value of
// PrintJobStatus::Ambiguous.
constexpr std::array<const char*, 8> kStatuses = {
    "awaiting_receipt", "queued", "printing", "dispatched",
    "failed",           "ambiguous", "expired", "cancelled"};
constexpr std::array<const char*, 2> kOutcomes = {"printed", "failed"};

// The index of the matching text becomes the enum value: "manual" matches index 1 and gives
// PrintJobKind::Manual. The match is exact and case-sensitive, and an unknown text gives nullopt
// rather than a default.
template <typename E, size_t N>
std::optional<E> parse_enum(const std::array<const char*, N>& names, std::string_view t) {
  for (size_t i = 0; i < N; ++i) {
    if (t == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

std::optional<uint32_t> to_u32(int64_t v) {
  // The comparison is made in 64 bits before the cast. Otherwise -1 would turn into 4294967295 and
  // 4294967296 into 0.
  if (v < 0 || v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

Result<std::vector<PrintJobRow>, CoreError> decode_all(const std::vector<RawPrintJobRow>& raws) {
  std::vector<PrintJobRow> rows;
  rows.reserve(raws.size());
  for (const auto& raw : raws) {
    // The first row that fails ends the call with its error, and the rows decoded so far are
    // dropped.
    MORVAT_TRY(row, decode_print_job_row(raw));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The statement must have its parameters bound before it comes here.
Result<std::vector<PrintJobRow>, CoreError> read_and_decode(sql::Statement& st) {
  // Every row is read before any is decoded; a failure of either returns nothing.
  MORVAT_TRY(raws, (collect_rows<RawPrintJobRow>(st, next_raw_print_job_row)));
  return decode_all(raws);
}

// The tail goes into the SQL as it stands, so a value from outside belongs in ?1 and not in the
// tail. An empty tail selects the whole table.
std::string select_sql(std::string_view tail) {
  return std::string("SELECT ") + kPrintJobColumns + " FROM print_jobs " + std::string(tail);
}

}  // namespace

// The value is used as an index with no range check, so it must be a declared enumerator. The same
// holds for the two functions below.
const char* print_job_kind_text(PrintJobKind k) { return kKinds[static_cast<size_t>(k)]; }
const char* print_job_status_text(PrintJobStatus s) { return kStatuses[static_cast<size_t>(s)]; }
const char* attempt_outcome_text(AttemptOutcome o) { return kOutcomes[static_cast<size_t>(o)]; }
std::optional<PrintJobKind> parse_print_job_kind(std::string_view t) {
  return parse_enum<PrintJobKind>(kKinds, t);
}
std::optional<PrintJobStatus> parse_print_job_status(std::string_view t) {
  return parse_enum<PrintJobStatus>(kStatuses, t);
}
std::optional<AttemptOutcome> parse_attempt_outcome(std::string_view t) {
  return parse_enum<AttemptOutcome>(kOutcomes, t);
}

// Fields are checked in the order written, so a row with several bad values reports the first.
// Ids, printer name, error code and times are copied as stored, and no rule between fields is
// checked, such as a queued job having a queued_at.
Result<PrintJobRow, CoreError> decode_print_job_row(const RawPrintJobRow& raw) {
  PrintJobRow row;
  row.id = raw.id;
  auto kind = parse_print_job_kind(raw.kind);
  if (!kind) return err(CoreError::stored_data_invalid("PrintJobKind " + raw.kind));
  row.kind = *kind;
  row.branch_id = raw.branch_id;
  row.device_id = raw.device_id;
  row.settlement_id = raw.settlement_id;
  row.receipt_id = raw.receipt_id;
  auto copies = to_u32(raw.copies);
  if (!copies) return err(CoreError::stored_data_invalid("print_jobs.copies"));
  row.copies = *copies;
  auto paper = parse_paper(raw.paper);
  if (!paper) return err(CoreError::stored_data_invalid("Paper " + raw.paper));
  row.paper = *paper;
  row.printer = raw.printer;
  // A missing payload stays empty. Here it only has to parse as JSON: the rule that it must be an
  // object belongs to check_print_payload.
  if (raw.payload) {
    MORVAT_TRY(payload, parse_stored_json(*raw.payload));
    row.payload = std::move(payload);
  }
  auto status = parse_print_job_status(raw.status);
  if (!status) return err(CoreError::stored_data_invalid("PrintJobStatus " + raw.status));
  row.status = *status;
  row.error_code = raw.error_code;
  row.created_at = raw.created_at;
  row.queued_at = raw.queued_at;
  row.updated_at = raw.updated_at;
  // An empty outcome is valid and stays empty; mark_attempt_reported takes it to mean there is no
  // attempt to report.
  if (raw.attempt_outcome) {
    auto outcome = parse_attempt_outcome(*raw.attempt_outcome);
    if (!outcome) {
      return err(CoreError::stored_data_invalid("AttemptOutcome " + *raw.attempt_outcome));
    }
    row.attempt_outcome = *outcome;
  }
  // The range is checked before narrowing to 8 bits, where a stored 257 would become 1 and pass as
  // acknowledged.
  if (raw.attempt_reported < 0 || raw.attempt_reported > 2) {
    return err(CoreError::stored_data_invalid("attempt_reported " +
                                              std::to_string(raw.attempt_reported)));
  }
  row.attempt_reported = static_cast<uint8_t>(raw.attempt_reported);
  auto failures = to_u32(raw.report_failures);
  if (!failures) return err(CoreError::stored_data_invalid("print_jobs.report_failures"));
  row.report_failures = *failures;
  row.open_drawer = raw.open_drawer;
  return row;
}

Result<std::vector<PrintJobRow>, CoreError> select_print_jobs(sqlite3* db, std::string_view tail) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, select_sql(tail)));
  // SQLite reads an unbound parameter as NULL, so a tail with a stray ?1 would quietly match
  // nothing. Counting the parameters first makes it an error.
  MORVAT_CHECK(st.expect_parameters(0));
  return read_and_decode(st);
}

Result<std::vector<PrintJobRow>, CoreError> select_print_jobs_with_text(sqlite3* db,
                                                                        std::string_view tail,
                                                                        std::string_view param) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, select_sql(tail)));
  MORVAT_CHECK(st.expect_parameters(1));
  MORVAT_CHECK(st.bind_text(1, param));
  return read_and_decode(st);
}

Result<std::vector<PrintJobRow>, CoreError> select_print_jobs_with_int(sqlite3* db,
                                                                       std::string_view tail,
                                                                       int64_t param) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, select_sql(tail)));
  MORVAT_CHECK(st.expect_parameters(1));
  MORVAT_CHECK(st.bind_int(1, param));
  return read_and_decode(st);
}

// A missing job is a success holding an empty optional; an error means the read or the decoding
// failed. Callers have to test both levels.
Result<std::optional<PrintJobRow>, CoreError> get_print_job(sqlite3* db, std::string_view id) {
  MORVAT_TRY(rows, select_print_jobs_with_text(db, "WHERE id = ?1", id));
  if (rows.empty()) return std::optional<PrintJobRow>{};
  return std::optional<PrintJobRow>(std::move(rows.front()));
}

// The action is placed after "cannot" in the message, so it must read as a bare verb phrase, such
// as "complete" or "be reported".
CoreError illegal_transition_error(const PrintJobRow& row, std::string_view action) {
  return CoreError::illegal_transition(row.id, print_job_status_text(row.status), action);
}

// Used both before an UPDATE, to guard the change, and after it, to confirm the result. It opens
// no transaction itself, so the status it saw holds until the write only if the caller has already
// begun one.
Result<PrintJobRow, CoreError> load_print_job_checked(sqlite3* db, std::string_view id,
                                                      std::initializer_list<PrintJobStatus> allowed,
                                                      std::string_view action) {
  MORVAT_TRY(found, get_print_job(db, id));
  if (!found) return err(CoreError::not_found("print job " + std::string(id)));
  if (std::find(allowed.begin(), allowed.end(), found->status) == allowed.end()) {
    return err(illegal_transition_error(*found, action));
  }
  return std::move(*found);
}

Status<CoreError> check_printer_name(const std::optional<std::string>& name) {
  if (!name) return Unit{};
  auto invalid = [] { return err(CoreError::invalid_input("printer_name is invalid")); };
  // The limit counts bytes, not characters: 128 two-byte characters already fill it.
  if (name->empty() || name->size() > kMaxPrinterNameBytes) return invalid();
  size_t pos = 0;
  while (pos < name->size()) {
    // Whole code points are tested because a byte test would refuse ordinary letters: U+00C5 is
    // stored as C3 85, and 85 alone looks like a control character. The call moves pos forward,
    // which is what ends the loop. Where it yields no code point, nothing is tested.
    auto cp = next_code_point(*name, pos);
    if (cp && (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F))) return invalid();
  }
  return Unit{};
}

Result<std::string, CoreError> check_print_payload(const Json& payload) {
  if (!payload.is_object()) return err(CoreError::invalid_input("print payload must be an object"));
  // The size is measured on the compact text, so spacing in the caller's JSON does not count. A
  // text of exactly the limit passes.
  std::string text = dump_compact(payload);
  if (text.size() > kMaxPrintPayloadBytes) {
    return err(CoreError::payload_too_large(text.size(), kMaxPrintPayloadBytes));
  }
  return text;
}

// The request is checked before the transaction begins, so a refused one never takes the write
// lock. Payload and starting status are not checked up front; a payload that is not valid JSON
// fails at the read-back and the insert is not committed.
Result<PrintJobRow, CoreError> insert_print_job(sqlite3* db, const StoreIdentity& identity,
                                                const NewPrintJob& job, int64_t now) {
  if (!is_hyphenated_uuid(job.id)) {
    return err(CoreError::invalid_input("job id must be a hyphenated UUID"));
  }
  if (job.target.copies < 1 || job.target.copies > kMaxPrintCopies) {
    return err(CoreError::invalid_input("copies must be 1..=" + std::to_string(kMaxPrintCopies)));
  }
  // The error of check_printer_name is replaced, so the message here says "printer name" where
  // that function says "printer_name".
  if (!check_printer_name(job.target.printer)) {
    return err(CoreError::invalid_input("printer name is invalid"));
  }

  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  {
    // ?12 is used twice, giving created_at and updated_at the same time. Columns left out, such as
    // attempt_reported, take the table's defaults.
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db,
                       "INSERT INTO print_jobs (id, kind, branch_id, device_id, settlement_id, "
                       "receipt_id, copies, paper,\n"
                       "               printer, payload, status, created_at, queued_at, "
                       "updated_at, open_drawer)\n"
                       "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                       "?13, ?12, ?14)"));
    MORVAT_CHECK(st.bind_text(1, job.id));
    MORVAT_CHECK(st.bind_text(2, print_job_kind_text(job.kind)));
    MORVAT_CHECK(st.bind_text(3, identity.branch_id));
    MORVAT_CHECK(st.bind_text(4, identity.device_id));
    MORVAT_CHECK(st.bind_optional_text(5, job.settlement_id));
    MORVAT_CHECK(st.bind_optional_text(6, job.receipt_id));
    MORVAT_CHECK(st.bind_int(7, job.target.copies));
    MORVAT_CHECK(st.bind_text(8, paper_text(job.target.paper)));
    MORVAT_CHECK(st.bind_optional_text(9, job.target.printer));
    MORVAT_CHECK(st.bind_optional_text(10, job.payload));
    MORVAT_CHECK(st.bind_text(11, print_job_status_text(job.status)));
    MORVAT_CHECK(st.bind_int(12, now));
    // A job awaiting its receipt gets no queued_at, because it has not entered the queue yet.
    MORVAT_CHECK(st.bind_optional_int(
        13, job.status == PrintJobStatus::Queued ? std::optional<int64_t>(now) : std::nullopt));
    MORVAT_CHECK(st.bind_int(14, job.open_drawer ? 1 : 0));
    MORVAT_CHECK(st.run());
  }
  MORVAT_TRY(row, get_print_job(db, job.id));
  if (!row) return err(CoreError::not_found(job.id));
  MORVAT_CHECK(tx.commit());
  return std::move(*row);
}

Result<PrintJobRow, CoreError> complete_print_job(sqlite3* db, std::string_view id,
                                                  const std::optional<std::string>& error_code,
                                                  int64_t now) {
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  // The status is checked before the error code, so a job that is not printing gets the transition
  // error even when the code is also bad.
  MORVAT_TRY(before, load_print_job_checked(db, id, {PrintJobStatus::Printing}, "complete"));
  if (error_code) MORVAT_CHECK(check_identifier("error code", *error_code));
  const bool failed = error_code.has_value();
  std::optional<std::string> outcome;
  // Only a job with a receipt gets an outcome. Without one it stays empty, and
  // mark_attempt_reported will later refuse the job.
  if (before.receipt_id) outcome = failed ? "failed" : "printed";
  {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db,
                       "UPDATE print_jobs SET status = ?2, error_code = ?3, attempt_outcome = ?4, "
                       "updated_at = ?5 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, id));
    MORVAT_CHECK(st.bind_text(2, failed ? "failed" : "dispatched"));
    MORVAT_CHECK(st.bind_optional_text(3, error_code));
    MORVAT_CHECK(st.bind_optional_text(4, outcome));
    MORVAT_CHECK(st.bind_int(5, now));
    MORVAT_CHECK(st.run());
  }
  MORVAT_TRY(after, load_print_job_checked(
                        db, id, {PrintJobStatus::Dispatched, PrintJobStatus::Failed}, "complete"));
  MORVAT_CHECK(tx.commit());
  return after;
}

Result<PrintJobRow, CoreError> mark_attempt_reported(sqlite3* db, std::string_view id,
                                                     AttemptReport mark, int64_t now) {
  const std::initializer_list<PrintJobStatus> kFinished = {
      PrintJobStatus::Dispatched, PrintJobStatus::Failed, PrintJobStatus::Ambiguous};
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_TRY(before, load_print_job_checked(db, id, kFinished, "be reported"));
  // A finished status is not enough: a test print without a receipt can be dispatched and still
  // have no outcome to report.
  if (!before.attempt_outcome) {
    return err(illegal_transition_error(before, "be reported without an attempt"));
  }
  // The first mark wins, whichever it was: after Terminal has stored 2, a later Acknowledged
  // leaves 2 in place.
  if (before.attempt_reported != 0) {
    tx.rollback();  // a repeated mark changes nothing, not even updated_at
    return before;
  }
  {
    MORVAT_TRY(st, sql::Statement::prepare_cached(
                       db, "UPDATE print_jobs SET attempt_reported = ?2, updated_at = ?3 WHERE id = ?1"));
    MORVAT_CHECK(st.bind_text(1, id));
    MORVAT_CHECK(st.bind_int(2, static_cast<int64_t>(mark)));
    MORVAT_CHECK(st.bind_int(3, now));
    MORVAT_CHECK(st.run());
  }
  // The UPDATE leaves the status alone, so the same list serves for the check afterwards.
  MORVAT_TRY(after, load_print_job_checked(db, id, kFinished, "be reported"));
  MORVAT_CHECK(tx.commit());
  return after;
}

}  // namespace morvat
