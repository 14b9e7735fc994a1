#pragma once
// Raw rows of the outbox and print_jobs tables, read column by column with typed reads and
// nothing interpreted yet (statuses stay texts, payloads stay JSON text).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace morvat {

// The outbox select list; both outbox SELECTs below are built from it, so the positions of
// RawOutboxRow hold for both.
inline constexpr const char* kOutboxColumns =
    "command_id, command_type, schema_version, branch_id, device_id, aggregate_id, "
    "occurred_at, payload, status, attempts, last_error, result_code, seq, claimed_at, "
    "resolution, wire_bytes";
// ?1: the command id.
std::string outbox_select_by_id_sql();
// ?1: a branch id, or NULL for every branch.
std::string outbox_select_list_sql();

struct RawOutboxRow {
  std::string command_id;
  std::string command_type;
  int64_t schema_version = 0;
  std::string branch_id;
  std::string device_id;
  std::optional<std::string> aggregate_id;
  std::string occurred_at;
  std::string payload;
  std::string status;
  int64_t attempts = 0;
  std::optional<std::string> last_error;
  std::optional<std::string> result_code;
  int64_t seq = 0;
  std::optional<int64_t> claimed_at;
  std::optional<std::string> resolution;
  int64_t wire_bytes = 0;
};

// The print_jobs select list, in table order.
inline constexpr const char* kPrintJobColumns =
    "id, kind, branch_id, device_id, settlement_id, receipt_id, copies, paper, printer, payload, "
    "status, error_code, created_at, queued_at, updated_at, attempt_outcome, attempt_reported, "
    "report_failures, open_drawer";

struct RawPrintJobRow {
  std::string id;
  std::string kind;
  std::string branch_id;
  std::string device_id;
  std::optional<std::string> settlement_id;
  std::optional<std::string> receipt_id;
  int64_t copies = 0;
  std::string paper;
  std::optional<std::string> printer;
  std::optional<std::string> payload;
  std::string status;
  std::optional<std::string> error_code;
  int64_t created_at = 0;
  std::optional<int64_t> queued_at;
  int64_t updated_at = 0;
  std::optional<std::string> attempt_outcome;
  int64_t attempt_reported = 0;
  int64_t report_failures = 0;
  bool open_drawer = false;
};

// Status text -> count, ordered by the text's bytes; statuses without rows are absent.
using StatusCounts = std::map<std::string, int64_t>;

sql::SqlResult<RawOutboxRow> read_outbox_row(const sql::Statement& st);
sql::SqlResult<RawPrintJobRow> read_raw_print_job_row(const sql::Statement& st);

// Row walks: step once and give the next row, or nothing at the end.
sql::SqlResult<std::optional<RawOutboxRow>> next_outbox_row(sql::Statement& st);
sql::SqlResult<std::optional<RawPrintJobRow>> next_raw_print_job_row(sql::Statement& st);
sql::SqlResult<std::optional<std::pair<std::string, int64_t>>> next_status_count_row(
    sql::Statement& st);

// Collects every row of `st` with `next`; the first error drops the rows read so far.
template <typename Row, typename Next>
sql::SqlResult<std::vector<Row>> collect_rows(sql::Statement& st, Next next) {
  std::vector<Row> rows;
  for (;;) {
    auto r = next(st);
    if (!r) {
      st.reset();
      return err(std::move(r).error());
    }
    if (!r.value()) return rows;
    rows.push_back(std::move(*r.value()));
  }
}

// "SELECT status, COUNT(*) FROM {table} GROUP BY status" into counts.
Result<StatusCounts, CoreError> count_by_status(sqlite3* db, const char* table);
Result<StatusCounts, CoreError> count_outbox_by_status(sqlite3* db);
// The outbox items of one branch (every branch without one) that carry no owner's resolution,
// counted by status: what a screen shows of the outbox, however long it has grown.
Result<StatusCounts, CoreError> count_unresolved_outbox(sqlite3* db,
                                                        const std::optional<std::string>& branch_id);

}  // namespace morvat
