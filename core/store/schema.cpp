/*
 * Holds the table definitions as numbered migrations and brings a store up to the newest one. The
 * current version is the highest number in schema_migrations, or 0 when that table is absent.
 * run_migrations checks the list, compares versions, backs up a database that already has content,
 * and then runs the pending scripts in one transaction, recording each beside its changes.
 */
#include "core/store/schema.hpp"

#include <limits>

#include "core/store/backup.hpp"
#include "core/store/device_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"

namespace morvat {

namespace {

// Runs only on a store at version 0, so editing it does not reach stores that are already past it;
// table changes belong in a further migration. The CHECKs on attempt_outcome and resolution let
// NULL through, because SQLite rejects a row only when a CHECK is false. print_jobs_one_auto
// covers auto jobs alone: a settlement can have one of those but any number of manual jobs.
constexpr const char* kInitScript = R"sql(
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;

CREATE TABLE orders (
  id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL,
  doc TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;

CREATE INDEX orders_by_branch ON orders (branch_id, id);

CREATE TABLE outbox (
  command_id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  command_type TEXT NOT NULL,
  schema_version INTEGER NOT NULL,
  aggregate_id TEXT,
  occurred_at TEXT NOT NULL,
  payload TEXT NOT NULL,
  wire_bytes INTEGER NOT NULL CHECK (wire_bytes >= 0),
  status TEXT NOT NULL CHECK (status IN ('pending', 'syncing', 'unknown', 'accepted', 'rejected', 'conflict')),
  attempts INTEGER NOT NULL DEFAULT 0 CHECK (attempts >= 0),
  last_error TEXT,
  result_code TEXT,
  seq INTEGER NOT NULL UNIQUE,
  claimed_at INTEGER,
  resolution TEXT CHECK (resolution IN ('kept', 'discarded', 'reissued'))
) STRICT;

CREATE INDEX outbox_by_branch_seq ON outbox (branch_id, seq);

CREATE TABLE print_jobs (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'test')),
  branch_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  settlement_id TEXT,
  receipt_id TEXT,
  copies INTEGER NOT NULL CHECK (copies >= 1),
  paper TEXT NOT NULL CHECK (paper IN ('58', '80')),
  printer TEXT,
  payload TEXT,
  status TEXT NOT NULL CHECK (status IN ('awaiting_receipt', 'queued', 'printing', 'dispatched', 'failed', 'ambiguous', 'expired', 'cancelled')),
  error_code TEXT,
  created_at INTEGER NOT NULL,
  queued_at INTEGER,
  updated_at INTEGER NOT NULL,
  attempt_outcome TEXT CHECK (attempt_outcome IN ('printed', 'failed')),
  attempt_reported INTEGER NOT NULL DEFAULT 0 CHECK (attempt_reported IN (0, 1, 2)),
  report_failures INTEGER NOT NULL DEFAULT 0 CHECK (report_failures >= 0),
  CHECK (kind <> 'auto' OR settlement_id IS NOT NULL)
) STRICT;

CREATE UNIQUE INDEX print_jobs_one_auto ON print_jobs (settlement_id) WHERE kind = 'auto';

CREATE INDEX print_jobs_by_status ON print_jobs (status, queued_at);
)sql";

// The claim asks for the open entries of a branch ("syncing"/"unknown" to see whether it is
// blocked, then the oldest "pending" ones); without this index it reads every row of the
// branch, and a long settled history made every claim cost as much as the whole outbox.
constexpr const char* kOutboxStatusIndexScript =
    "CREATE INDEX outbox_by_status_branch_seq ON outbox (status, branch_id, seq);";

// Add new entries at the end, each numbered one above the last, because run_migrations uses the
// version as a position. The DEFAULT in the second entry is required: SQLite refuses to add a NOT
// NULL column without a non-null default.
constexpr Migration kMigrations[] = {
    {1, "init", kInitScript},
    {2, "print_job_open_drawer",
     "ALTER TABLE print_jobs ADD COLUMN open_drawer INTEGER NOT NULL DEFAULT 0 CHECK (open_drawer IN (0, 1));"},
    {3, "outbox_by_status", kOutboxStatusIndexScript},
};
// Stops the build when an entry is added without raising kNewestSchemaVersion, or the reverse.
static_assert(std::size(kMigrations) == kNewestSchemaVersion);

// Runs a query that must give one row and returns its first column. null_is_zero is for aggregates
// such as MAX, which still give a row over an empty table, but with NULL in it.
Result<int64_t, CoreError> single_integer(sqlite3* db, const char* sql_text, bool null_is_zero) {
  MORVAT_TRY(st, sql::Statement::prepare(db, sql_text));
  MORVAT_TRY(has_row, st.step());
  if (!has_row) return err(core_error_from_sqlite(sql::own_error("the query returned no row")));
  int64_t v = 0;
  if (null_is_zero) {
    MORVAT_TRY(opt, st.optional_int64(0));
    v = opt.value_or(0);
  } else {
    MORVAT_TRY(val, st.int64(0));
    v = val;
  }
  st.reset();
  return v;
}

}  // namespace

std::span<const Migration> builtin_migrations() { return kMigrations; }

Result<uint32_t, CoreError> read_schema_version(sqlite3* db) {
  // Asked first because a SELECT on a missing table fails when it is prepared. No table means that
  // no migration has been applied.
  MORVAT_TRY(exists, single_integer(db,
                                    "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = "
                                    "'table' AND name = 'schema_migrations')",
                                    false));
  if (!exists) return uint32_t{0};
  MORVAT_TRY(v, single_integer(db, "SELECT MAX(version) FROM schema_migrations", true));
  // Checked before the cast, which would wrap silently: -1 would become 4,294,967,295 and look
  // like a very new schema.
  if (v < 0 || v > std::numeric_limits<uint32_t>::max()) {
    return err(core_error_from_sqlite(
        sql::own_error("schema version " + std::to_string(v) + " is out of range")));
  }
  return static_cast<uint32_t>(v);
}

Status<CoreError> run_migrations(DeviceStore& store, int64_t now) {
  return run_migrations(store, now, builtin_migrations());
}

Status<CoreError> run_migrations(DeviceStore& store, int64_t now,
                                 std::span<const Migration> migrations) {
  // The code below takes the list's length as the newest version and the current version as an
  // index, and both hold only for 1..N in order. Versions 1, 3 are refused with "found 3 at
  // position 2".
  for (size_t i = 0; i < migrations.size(); ++i) {
    if (migrations[i].version != i + 1) {
      return err(CoreError::invalid_input(
          "migration versions must be 1..N without gaps; found " +
          std::to_string(migrations[i].version) + " at position " + std::to_string(i + 1)));
    }
  }
  const uint32_t newest = static_cast<uint32_t>(migrations.size());
  sqlite3* db = store.db();

  MORVAT_TRY(current, read_schema_version(db));
  // A store ahead of this list is refused before any backup or write, so its data stays as it was.
  if (current > newest) return err(CoreError::schema_too_new(current, newest));
  if (current == newest) return Unit{};
  // Version v sits at index v - 1, so index current is the first one not yet applied. At version 1
  // of 3, this points to version 2 and pending_count is 2.
  const Migration* pending = migrations.data() + current;
  const size_t pending_count = migrations.size() - current;

  // With no objects the file is new and there is nothing to back up. Otherwise the copy is made
  // before the transaction begins, labelled for example "pre-v2", and a failed backup ends the
  // migration with the schema untouched.
  MORVAT_TRY(objects, single_integer(db, "SELECT COUNT(*) FROM sqlite_master", false));
  if (objects > 0) {
    auto backup = backup_store(store, "pre-v" + std::to_string(pending->version), now);
    if (!backup) {
      return err(CoreError::migration_failed(
          pending->version, "backup before migrating failed: " + backup.error().message()));
    }
  }

  // SQLite rolls back schema changes too, so one transaction covers all pending steps: going from
  // 1 to 3, an error in step 3 also undoes step 2. The scripts must not begin or commit
  // transactions themselves.
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_CHECK(sql::exec(db,
                         "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY "
                         "KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL) STRICT"));
  for (size_t i = 0; i < pending_count; ++i) {
    const Migration& m = pending[i];
    // Puts the number of the failing migration into the error. Returning it skips the commit, so
    // the scripts that already ran are undone as well.
    auto failed = [&](const sql::SqliteError& e) {
      return err(CoreError::migration_failed(m.version, e.message));
    };
    if (auto r = sql::exec(db, m.script); !r) return failed(r.error());
    // The version row goes into the same transaction as its script, so a recorded version always
    // has its changes in place.
    auto ins = sql::Statement::prepare(
        db, "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)");
    if (!ins) return failed(ins.error());
    sql::Statement& st = ins.value();
    if (auto r = st.bind_int(1, m.version); !r) return failed(r.error());
    if (auto r = st.bind_text(2, m.name); !r) return failed(r.error());
    if (auto r = st.bind_int(3, now); !r) return failed(r.error());
    if (auto r = st.run(); !r) return failed(r.error());
  }
  MORVAT_CHECK(tx.commit());
  return Unit{};
}

}  // namespace morvat
