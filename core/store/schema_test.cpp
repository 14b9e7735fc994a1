// The schema, the migration runner and the checks the tables enforce.
#include "core/store/schema.hpp"

#include <gtest/gtest.h>

#include "core/store/backup.hpp"
#include "core/store/device_store.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing::must_exec;
using testing::query_int;
using testing::TempFolder;

// The folder is taken from the path of this source file as the compiler saw it, so the fixtures
// are read from the source tree and not from the build output.
const fs::path kTestdata = fs::path(__FILE__).parent_path() / "testdata";

// Each test has its own temporary folder with one store path in it. Opening a second store on that
// path sees what an earlier one wrote, which is how the tests play an app restart.
class SchemaTest : public ::testing::Test {
 protected:
  fs::path store_path() const { return tmp_.path() / (std::string("pos-") + testing::kDevice + ".sqlite3"); }
  // A raw store on the file, without the opener's steps.
  std::unique_ptr<DeviceStore> raw_store() {
    sqlite3* db = nullptr;
    // EXPECT and not ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_EQ(sqlite3_open_v2(store_path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    // With extended codes on, a failed call answers the precise code, such as
    // SQLITE_CONSTRAINT_UNIQUE, and not just SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db, 1);
    return std::make_unique<DeviceStore>(db, store_path(), testing::kBranch, testing::kDevice);
  }
  // Builds a version 1 file from a stored script, bypassing the migration runner, so the result
  // doesn't depend on the current migration list. The store goes away on return; the test opens
  // its own.
  void load_v1_fixture() {
    auto s = raw_store();
    must_exec(s->db(), testing::read_bytes(kTestdata / "store_v1.sql"));
  }
  // Answers bare file names, so an expected name can be written without the temporary folder.
  // Anyone who opens a backup has to join the folder again.
  std::vector<std::string> backups() {
    std::vector<std::string> out;
    auto r = list_store_backups(tmp_.path() / "backups", store_stem_of(store_path()));
    for (const auto& p : *r) out.push_back(p.filename().string());
    return out;
  }
  TempFolder tmp_;
};

TEST_F(SchemaTest, ANewFileGetsEveryTableWithoutABackup) {
  auto s = raw_store();
  ASSERT_TRUE(run_migrations(*s, 42));
  EXPECT_EQ(*read_schema_version(s->db()), 3u);
  EXPECT_TRUE(backups().empty());
  // Version, name and time are matched together, so a count of 3 means that each of the three rows
  // is right in full.
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM schema_migrations WHERE applied_at = 42 AND "
                               "((version = 1 AND name = 'init') OR (version = 2 AND name = "
                               "'print_job_open_drawer') OR (version = 3 AND name = 'outbox_by_status'))"),
            3);
  // SQLite reports strict = 1 just for tables created as STRICT; an ordinary table of the same
  // name would answer 0.
  for (const char* name : {"meta", "orders", "outbox", "print_jobs", "schema_migrations"}) {
    EXPECT_EQ(query_int(s->db(), std::string("SELECT strict FROM pragma_table_list WHERE name = '") +
                                     name + "'"),
              1)
        << name;
  }
  for (const char* name : {"orders_by_branch", "outbox_by_branch_seq", "print_jobs_one_auto",
                           "print_jobs_by_status", "outbox_by_status_branch_seq"}) {
    EXPECT_EQ(query_int(s->db(), std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                             "'index' AND name = '") + name + "'"),
              1)
        << name;
  }
  // The insert leaves open_drawer out, so the 0 read next is the column's default.
  must_exec(s->db(), "INSERT INTO print_jobs (id, kind, branch_id, device_id, copies, paper, status, "
                     "created_at, updated_at) VALUES ('j', 'test', 'b', 'd', 1, '80', 'queued', 1, 1)");
  EXPECT_EQ(query_int(s->db(), "SELECT open_drawer FROM print_jobs"), 0);
  // A second run on the current version writes nothing.
  ASSERT_TRUE(run_migrations(*s, 99));
  // A row written by the second run would carry 99 and raise the maximum above 42.
  EXPECT_EQ(query_int(s->db(), "SELECT MAX(applied_at) FROM schema_migrations"), 42);
  EXPECT_TRUE(backups().empty());
}

TEST_F(SchemaTest, AVersionOneFileIsBackedUpThenMigrated) {
  load_v1_fixture();
  auto s = raw_store();
  // A precondition: from any other version the backup name and the set of pending migrations below
  // would differ.
  ASSERT_EQ(*read_schema_version(s->db()), 1u);
  ASSERT_TRUE(run_migrations(*s, 5000));
  EXPECT_EQ(*read_schema_version(s->db()), 3u);
  // One backup before the first pending version; every pending migration then runs.
  EXPECT_EQ(backups(), std::vector<std::string>{store_stem_of(store_path()) +
                                                ".0000000000005000.pre-v2.sqlite3"});
  // Versions 2 and 3 share one applied_at, since a run stamps its migrations with the `now` it was
  // given.
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM schema_migrations WHERE version IN (2, 3) AND "
                               "applied_at = 5000"),
            2);
  // The print job in the fixture predates the open_drawer column and takes its default.
  EXPECT_EQ(query_int(s->db(), "SELECT open_drawer FROM print_jobs"), 0);
  // The value is too large for 32 bits, so this also shows that seq keeps its full width.
  EXPECT_EQ(query_int(s->db(), "SELECT seq FROM outbox WHERE command_id = 'c-1'"), 1700000000001);
  // Version 1 keeps the time recorded in the fixture; a later run adds rows and doesn't restamp
  // old ones.
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM schema_migrations WHERE version = 1 AND "
                               "applied_at = 1700000000000"),
            1);
}

TEST_F(SchemaTest, AVersionTwoFileGetsTheOutboxStatusIndexAfterABackup) {
  {
    auto s = raw_store();
    // The first two entries still form a list 1..2 without gaps, so the runner accepts it and
    // stops at version 2.
    ASSERT_TRUE(run_migrations(*s, 100, builtin_migrations().first(2)));
    // The row is there before the index exists, so migration 3 has to index existing data, and the
    // backup has content to compare.
    must_exec(s->db(), "INSERT INTO outbox (command_id, branch_id, device_id, command_type, "
                       "schema_version, occurred_at, payload, wire_bytes, status, seq) VALUES "
                       "('c-1', 'b', 'd', 't', 1, 'x', '{}', 5, 'pending', 7)");
  }
  auto s = raw_store();
  ASSERT_EQ(*read_schema_version(s->db()), 2u);
  ASSERT_TRUE(run_migrations(*s, 6000));
  EXPECT_EQ(*read_schema_version(s->db()), 3u);
  // The name holds `now` padded to 16 digits, then the first pending version: 6000 and version 2
  // on file give 0000000000006000 and pre-v3.
  EXPECT_EQ(backups(), std::vector<std::string>{store_stem_of(store_path()) +
                                                ".0000000000006000.pre-v3.sqlite3"});
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM pragma_index_info('outbox_by_status_branch_seq')"), 3);
  // INDEXED BY makes SQLite fail the statement when it can't use that index, where a plain query
  // would quietly fall back to a scan.
  EXPECT_EQ(query_int(s->db(), "SELECT seq FROM outbox INDEXED BY outbox_by_status_branch_seq WHERE "
                               "status = 'pending' AND branch_id = 'b'"),
            7);
  EXPECT_EQ(query_int(s->db(), "SELECT applied_at FROM schema_migrations WHERE version = 3"), 6000);
  // The backup is the file as it was: still at version 2, row included.
  sqlite3* b = nullptr;
  const auto backup_path = tmp_.path() / "backups" / backups().front();
  ASSERT_EQ(sqlite3_open_v2(backup_path.c_str(), &b, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Version 2 in the copy proves that it was taken before migration 3 ran.
  EXPECT_EQ(query_int(b, "SELECT MAX(version) FROM schema_migrations"), 2);
  EXPECT_EQ(query_int(b, "SELECT COUNT(*) FROM outbox"), 1);
  sqlite3_close(b);
}

TEST_F(SchemaTest, AMigrationThatFailsHalfWayLeavesTheOldSchemaAndItsBackup) {
  load_v1_fixture();
  // The built-in entries come first so that the versions run 1..4. From version 1, migrations 2
  // and 3 and the CREATE TABLE of 4 succeed before the INSERT fails, so there is finished work to
  // undo.
  const Migration list[] = {builtin_migrations()[0], builtin_migrations()[1], builtin_migrations()[2],
                            {4, "broken", "CREATE TABLE extra (x INTEGER); INSERT INTO nowhere VALUES (1);"}};
  auto s = raw_store();
  auto r = run_migrations(*s, 5000, list);
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "STORE_MIGRATION_FAILED");
  // rfind with position 0 is a starts-with test; whatever follows the prefix is left open.
  EXPECT_EQ(r.error().message().rfind("migration 4 failed: no such table: nowhere", 0), 0u)
      << r.error();
  // Versions 2 and 3 had no error of their own, yet they are gone too: the pending migrations
  // stand or fall together.
  EXPECT_EQ(*read_schema_version(s->db()), 1u);
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM pragma_table_info('print_jobs') WHERE name = "
                               "'open_drawer'"),
            0);
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('extra', "
                               "'outbox_by_status_branch_seq')"),
            0);
  // Autocommit 1 means that no transaction was left open on the connection.
  EXPECT_EQ(sqlite3_get_autocommit(s->db()), 1);
  EXPECT_EQ(backups().size(), 1u);
}

TEST_F(SchemaTest, ANewerSchemaIsRefusedUntouched) {
  {
    auto s = raw_store();
    ASSERT_TRUE(run_migrations(*s, 1));
    // One extra row is enough to make the file look newer, because the version is read from this
    // table: 4 against a newest known 3.
    must_exec(s->db(), "INSERT INTO schema_migrations VALUES (4, 'future', 2)");
  }
  const std::string before = testing::read_bytes(store_path());
  auto s = raw_store();
  auto r = run_migrations(*s, 5000);
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "STORE_SCHEMA_TOO_NEW");
  EXPECT_EQ(r.error().message(), "database schema version 4 is newer than this app supports (3)");
  // The store is released before the second read, so a write made while closing would show up in
  // the comparison as well.
  s.reset();
  EXPECT_EQ(testing::read_bytes(store_path()), before);
  // The refusal comes before the backup step, so not even a copy is made.
  EXPECT_TRUE(backups().empty());
}

TEST_F(SchemaTest, AForeignFileIsBackedUpAndLeftAsItWas) {
  {
    auto s = raw_store();
    // This table takes a name that the schema needs. With no schema_migrations table the version
    // reads as 0, so migration 1 is tried and fails.
    must_exec(s->db(), "CREATE TABLE meta (something TEXT)");
  }
  auto s = raw_store();
  auto r = run_migrations(*s, 7);
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "STORE_MIGRATION_FAILED");
  EXPECT_EQ(r.error().message().rfind("migration 1 failed: ", 0), 0u);
  // The file isn't empty, so it is backed up even at version 0; the first pending version gives
  // pre-v1.
  EXPECT_EQ(backups(), std::vector<std::string>{store_stem_of(store_path()) +
                                                ".0000000000000007.pre-v1.sqlite3"});
  // The foreign table is the one remaining schema object; nothing from migration 1 stayed behind.
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM sqlite_master"), 1);
}

TEST_F(SchemaTest, AnEmptyMigrationsTableCountsAsVersionZero) {
  {
    auto s = raw_store();
    must_exec(s->db(), "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
                       "NULL, applied_at INTEGER NOT NULL) STRICT");
  }
  auto s = raw_store();
  EXPECT_EQ(*read_schema_version(s->db()), 0u);
  ASSERT_TRUE(run_migrations(*s, 8));
  // An empty migrations table is still a schema object, so this file gets a backup where a new one
  // doesn't.
  EXPECT_EQ(backups().size(), 1u);
  EXPECT_EQ(*read_schema_version(s->db()), 3u);
}

TEST_F(SchemaTest, AListWithAGapIsRefused) {
  // The second entry has version 3 where 2 is due; the message counts positions from 1.
  const Migration list[] = {builtin_migrations()[0], {3, "skips", "SELECT 1"}};
  auto s = raw_store();
  auto r = run_migrations(*s, 1, list);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "invalid input: migration versions must be 1..N without gaps; found 3 at position 2");
  // The list is checked before anything is created, so valid entry 1 isn't applied either.
  EXPECT_EQ(query_int(s->db(), "SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(SchemaTest, PrintJobChecksHoldInTheFile) {
  auto s = raw_store();
  ASSERT_TRUE(run_migrations(*s, 1));
  const std::string insert =
      "INSERT INTO print_jobs (id, kind, branch_id, device_id, settlement_id, copies, paper, "
      "status, created_at, updated_at) VALUES ";
  must_exec(s->db(), insert + "('a1', 'auto', 'b', 'd', 'S1', 1, '80', 'awaiting_receipt', 1, 1)");
  // Only the id differs from the row above: a second automatic job for settlement S1 is refused,
  // while manual reprints of S1 may repeat.
  EXPECT_FALSE(sql::exec(s->db(), insert + "('a2', 'auto', 'b', 'd', 'S1', 1, '80', 'awaiting_receipt', 1, 1)"));
  must_exec(s->db(), insert + "('m1', 'manual', 'b', 'd', 'S1', 1, '80', 'queued', 1, 1)");
  must_exec(s->db(), insert + "('m2', 'manual', 'b', 'd', 'S1', 1, '80', 'queued', 1, 1)");
  // An automatic job has to name its settlement.
  EXPECT_FALSE(sql::exec(s->db(), insert + "('a3', 'auto', 'b', 'd', NULL, 1, '80', 'queued', 1, 1)"));
  EXPECT_FALSE(sql::exec(s->db(), insert + "('x1', 'manual', 'b', 'd', NULL, 0, '80', 'queued', 1, 1)"));
  EXPECT_FALSE(sql::exec(s->db(), insert + "('x2', 'manual', 'b', 'd', NULL, 1, '57', 'queued', 1, 1)"));
  // The text 'one' has no integer form, so the STRICT table rejects it.
  EXPECT_FALSE(sql::exec(s->db(), insert + "('x3', 'manual', 'b', 'd', NULL, 'one', '80', 'queued', 1, 1)"));
}

}  // namespace
}  // namespace morvat
