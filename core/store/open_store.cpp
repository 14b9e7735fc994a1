/*
 * Opens a device's store file and makes it ready for use, or turns the failure into a health
 * value. open_store_file runs its steps in a fixed order and stops at the first error. The
 * integrity check comes before the switch to WAL and before the migrations, so a file that fails
 * it is not altered by them. In a new file the tables for the clock mark and the print queue exist
 * only after the migrations, so those two steps come last.
 */
#include "core/store/open_store.hpp"

#include <vector>

#include "core/store/meta.hpp"
#include "core/store/print_queue.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

Status<CoreError> check_integrity(sqlite3* db) {
  MORVAT_TRY(st, sql::Statement::prepare(db, "PRAGMA quick_check"));
  std::vector<std::string> lines;
  // A sound file yields the single row "ok"; otherwise the rows describe the problems found.
  for (;;) {
    MORVAT_TRY(has_row, st.step());
    if (!has_row) break;
    MORVAT_TRY(line, st.text(0));
    lines.push_back(std::move(line));
  }
  if (lines.size() == 1 && lines.front() == "ok") return Unit{};
  std::string detail;
  // At most five rows go into the detail, joined as "a; b".
  for (size_t i = 0; i < lines.size() && i < 5; ++i) {
    if (i) detail += "; ";
    detail += lines[i];
  }
  return err(CoreError::store_corrupt(detail));
}

Status<CoreError> use_wal(sqlite3* db) {
  MORVAT_TRY(st, sql::Statement::prepare(db, "PRAGMA journal_mode = 'WAL'"));
  MORVAT_TRY(has_row, st.step());
  std::string mode;
  if (has_row) {
    MORVAT_TRY(m, st.text(0));
    mode = std::move(m);
  }
  st.reset();
  if (lowercase_ascii_text(mode) != "wal") {
    return err(CoreError::store_sqlite("journal_mode is " + mode + ", expected wal"));
  }
  return Unit{};
}

Result<PrintRecovery, CoreError> recover_print_queue(sqlite3* db, int64_t now) {
  // Takes the write lock at once, so the three steps work on one state and their changes are
  // committed together.
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  PrintRecovery rec;
  MORVAT_TRY(ambiguous, make_printing_jobs_ambiguous(db, now));
  MORVAT_TRY(expired, expire_print_jobs(db, now));
  MORVAT_TRY(resumable, select_awaiting_receipt_jobs(db));
  MORVAT_CHECK(tx.commit());
  // The lists are handed over only after the commit, so a caller does not act on changes that were
  // not saved.
  rec.ambiguous = std::move(ambiguous);
  rec.expired = std::move(expired);
  rec.resumable = std::move(resumable);
  return rec;
}

}  // namespace

Result<OpenedStore, CoreError> open_store_file(const std::filesystem::path& data_folder,
                                               const std::string& branch_id,
                                               const std::string& device_id, int64_t now) {
  // Both ids and the path are settled before SQLite is called, because opening may create the
  // file.
  MORVAT_CHECK(check_identifier("branch_id", branch_id));
  MORVAT_CHECK(check_identifier("device_id", device_id));
  MORVAT_TRY(path, device_store_path(data_folder, device_id));

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // From here the store owns the connection: any early return closes it.
  auto store = std::make_unique<DeviceStore>(raw, path, branch_id, device_id);
  // Checked only now because SQLite usually hands back a handle even when the open fails, and that
  // handle must still be closed.
  if (rc != SQLITE_OK) return err(core_error_from_sqlite(sql::error_from(raw, rc)));
  sqlite3* db = store->db();
  sqlite3_extended_result_codes(db, 1);
  if (int b = sqlite3_busy_timeout(db, kStoreBusyTimeoutMs); b != SQLITE_OK) {
    return err(core_error_from_sqlite(sql::error_from(db, b)));
  }

  // Opening alone does not read the contents, so a file that is no database is found out here.
  MORVAT_CHECK(check_integrity(db));
  MORVAT_CHECK(use_wal(db));
  MORVAT_CHECK(sql::exec(db, "PRAGMA synchronous = 'FULL'"));
  // This setting belongs to the connection, not the file, and has no effect inside a transaction,
  // so it is made on each open and outside one.
  MORVAT_CHECK(sql::exec(db, "PRAGMA foreign_keys = 'ON'"));
  if (int c = sqlite3_wal_autocheckpoint(db, kStoreWalCheckpointPages); c != SQLITE_OK) {
    return err(core_error_from_sqlite(sql::error_from(db, c)));
  }
  MORVAT_CHECK(run_migrations(*store, now));
  MORVAT_CHECK(raise_clock_high_water(db, now));
  MORVAT_TRY(recovery, recover_print_queue(db, now));
  return OpenedStore{std::move(store), std::move(recovery)};
}

DatabaseHealth health_from_open_error(const CoreError& e) {
  using K = DatabaseHealth::Kind;
  switch (e.kind()) {
    case CoreErrorKind::StoreCorrupt: return DatabaseHealth::with(K::Corrupt, e.message());
    case CoreErrorKind::StoreMigrationFailed:
      return DatabaseHealth::with(K::MigrationFailed, e.message());
    case CoreErrorKind::StoreSchemaTooNew: return DatabaseHealth::with(K::SchemaTooNew, e.message());
    // Everything else lands here, an invalid device id included.
    default: return DatabaseHealth::with(K::Unavailable, e.message());
  }
}

}  // namespace morvat
