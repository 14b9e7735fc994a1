/*
 * Reads SQLite rows into raw structs and counts rows by status. A read function takes the columns
 * of the current row, next_row steps the statement before calling it, and the next_ wrappers give
 * that pair the shape collect_rows expects. The counting functions differ only in their SQL and
 * share collect_status_counts, which turns the rows into a map.
 */
#include "core/store/rows.hpp"

#include "core/store/store_errors.hpp"

namespace morvat {

std::string outbox_select_by_id_sql() {
  return std::string("SELECT ") + kOutboxColumns + " FROM outbox WHERE command_id = ?1";
}

// One statement serves both uses: a NULL ?1 makes the first half of the condition true for every
// row, while a branch id leaves only the rows of that branch.
std::string outbox_select_list_sql() {
  return std::string("SELECT ") + kOutboxColumns +
         " FROM outbox WHERE (?1 IS NULL OR branch_id = ?1) ORDER BY seq, occurred_at";
}

// Reads column `col` of `st` into `field` with the typed reader `read`.
#define READ_COLUMN(field, read, col)         \
  do {                                        \
    auto r_ = st.read(col);                   \
    if (!r_) return err(std::move(r_).error()); \
    row.field = std::move(r_).value();        \
  } while (0)

// The numbers are positions in kOutboxColumns, not in the table, so the two lists must change
// together. Nullable columns use the optional readers. The macro returns from this function at the
// first column that fails, so no half-read row gets out.
sql::SqlResult<RawOutboxRow> read_outbox_row(const sql::Statement& st) {
  RawOutboxRow row;
  READ_COLUMN(command_id, text, 0);
  READ_COLUMN(command_type, text, 1);
  READ_COLUMN(schema_version, int64, 2);
  READ_COLUMN(branch_id, text, 3);
  READ_COLUMN(device_id, text, 4);
  READ_COLUMN(aggregate_id, optional_text, 5);
  READ_COLUMN(occurred_at, text, 6);
  READ_COLUMN(payload, text, 7);
  READ_COLUMN(status, text, 8);
  READ_COLUMN(attempts, int64, 9);
  READ_COLUMN(last_error, optional_text, 10);
  READ_COLUMN(result_code, optional_text, 11);
  READ_COLUMN(seq, int64, 12);
  READ_COLUMN(claimed_at, optional_int64, 13);
  READ_COLUMN(resolution, optional_text, 14);
  READ_COLUMN(wire_bytes, int64, 15);
  return row;
}

// Positions follow kPrintJobColumns, 0 to 18. attempt_reported is read as an integer because its
// column allows 0, 1 and 2, while open_drawer allows only 0 and 1 and is read as a boolean.
sql::SqlResult<RawPrintJobRow> read_raw_print_job_row(const sql::Statement& st) {
  RawPrintJobRow row;
  READ_COLUMN(id, text, 0);
  READ_COLUMN(kind, text, 1);
  READ_COLUMN(branch_id, text, 2);
  READ_COLUMN(device_id, text, 3);
  READ_COLUMN(settlement_id, optional_text, 4);
  READ_COLUMN(receipt_id, optional_text, 5);
  READ_COLUMN(copies, int64, 6);
  READ_COLUMN(paper, text, 7);
  READ_COLUMN(printer, optional_text, 8);
  READ_COLUMN(payload, optional_text, 9);
  READ_COLUMN(status, text, 10);
  READ_COLUMN(error_code, optional_text, 11);
  READ_COLUMN(created_at, int64, 12);
  READ_COLUMN(queued_at, optional_int64, 13);
  READ_COLUMN(updated_at, int64, 14);
  READ_COLUMN(attempt_outcome, optional_text, 15);
  READ_COLUMN(attempt_reported, int64, 16);
  READ_COLUMN(report_failures, int64, 17);
  READ_COLUMN(open_drawer, boolean, 18);
  return row;
}

#undef READ_COLUMN

namespace {
// Keeps three results apart: an error from the step or the read, an empty optional once the rows
// run out, and a row. The statement is not reset here; collect_rows does that after an error.
template <typename Row, typename Read>
sql::SqlResult<std::optional<Row>> next_row(sql::Statement& st, Read read) {
  auto stepped = st.step();
  if (!stepped) return err(std::move(stepped).error());
  if (!stepped.value()) return std::optional<Row>{};
  auto row = read(st);
  if (!row) return err(std::move(row).error());
  return std::optional<Row>(std::move(row).value());
}

// Expects the status in column 0 and the count in column 1, so every query passed to
// collect_status_counts must select them in that order.
sql::SqlResult<std::pair<std::string, int64_t>> read_status_count(const sql::Statement& st) {
  auto status = st.text(0);
  if (!status) return err(std::move(status).error());
  auto count = st.int64(1);
  if (!count) return err(std::move(count).error());
  return std::pair<std::string, int64_t>(std::move(status).value(), count.value());
}
}  // namespace

sql::SqlResult<std::optional<RawOutboxRow>> next_outbox_row(sql::Statement& st) {
  return next_row<RawOutboxRow>(st, read_outbox_row);
}

sql::SqlResult<std::optional<RawPrintJobRow>> next_raw_print_job_row(sql::Statement& st) {
  return next_row<RawPrintJobRow>(st, read_raw_print_job_row);
}

sql::SqlResult<std::optional<std::pair<std::string, int64_t>>> next_status_count_row(
    sql::Statement& st) {
  return next_row<std::pair<std::string, int64_t>>(st, read_status_count);
}

namespace {
// The rows of a "SELECT status, COUNT(*) ... GROUP BY status" statement.
Result<StatusCounts, CoreError> collect_status_counts(sql::Statement& st) {
  // The extra parentheses keep the comma in the template arguments from being taken as a separator
  // between macro arguments.
  MORVAT_TRY(rows, (collect_rows<std::pair<std::string, int64_t>>(st, next_status_count_row)));
  StatusCounts counts;
  for (auto& [status, n] : rows) counts[status] = n;  // a repeated status keeps the later count
  return counts;
}
}  // namespace

// A table name cannot be bound as a parameter, so it is joined into the SQL text unescaped. Pass
// only names fixed in the code.
Result<StatusCounts, CoreError> count_by_status(sqlite3* db, const char* table) {
  MORVAT_TRY(st, sql::Statement::prepare(
                     db, std::string("SELECT status, COUNT(*) FROM ") + table + " GROUP BY status"));
  return collect_status_counts(st);
}

Result<StatusCounts, CoreError> count_outbox_by_status(sqlite3* db) {
  return count_by_status(db, "outbox");
}

Result<StatusCounts, CoreError> count_unresolved_outbox(sqlite3* db,
                                                        const std::optional<std::string>& branch_id) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(
                     db, "SELECT status, COUNT(*) FROM outbox WHERE (?1 IS NULL OR branch_id = ?1)"
                         " AND resolution IS NULL GROUP BY status"));
  // An absent branch id is bound as NULL and counts all branches. With three pending items and one
  // rejected item whose resolution is 'kept', the result is pending = 3 with no entry for
  // rejected.
  MORVAT_CHECK(st.bind_optional_text(1, branch_id));
  return collect_status_counts(st);
}

}  // namespace morvat
