// Opening the device store file and the health a failed open leaves.
#include "core/store/open_store.hpp"

#include <gtest/gtest.h>

#include "core/store/backup.hpp"
#include "core/store/meta.hpp"
#include "core/store/schema.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Opens store files in a temporary folder and checks the settings, the schema, the clock mark and
// the health that a failed open leaves. The failure cases prepare a bad id or a bad file first and
// then open it through open_health, which closes a successfully opened store again before it
// returns. Where a test needs a file from an earlier run, an inner block opens and closes it, so
// that the second open starts from what is on disk.
fs::path store_file(const TempFolder& tmp) {
  return tmp.path() / (std::string("pos-") + testing::kDevice + ".sqlite3");
}

DatabaseHealth open_health(const TempFolder& tmp, const char* device = testing::kDevice) {
  auto r = open_store_file(tmp.path(), testing::kBranch, device, 1000);
  return r ? DatabaseHealth::ok() : health_from_open_error(r.error());
}

TEST(OpenStore, AFirstOpenCreatesAWalStoreAtTheCurrentSchema) {
  TempFolder tmp;
  auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 123456);
  ASSERT_TRUE(r) << r.error();
  sqlite3* db = r->store->db();
  EXPECT_EQ(r->store->path(), store_file(tmp));
  EXPECT_EQ(*read_schema_version(db), kNewestSchemaVersion);
  // SQLite reports FULL as 2.
  EXPECT_EQ(testing::query_int(db, "PRAGMA synchronous"), 2);
  EXPECT_EQ(testing::query_int(db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(testing::query_int(db, "PRAGMA wal_autocheckpoint"), kStoreWalCheckpointPages);
  // A new file has no mark yet, so the first open stores its own time.
  EXPECT_EQ(*read_meta_integer(db, kMetaClockHighWater), 123456);
  EXPECT_TRUE(r->recovery.ambiguous.empty() && r->recovery.expired.empty() &&
              r->recovery.resumable.empty());
  // Creating a store from nothing leaves no backup, unlike migrating an existing file.
  EXPECT_FALSE(fs::exists(tmp.path() / "backups"));
  // Declared after r, so the statement is destroyed before the store closes its connection.
  auto st = sql::Statement::prepare(db, "PRAGMA journal_mode");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->text(0), "wal");
}

TEST(OpenStore, AnUpperCaseDeviceIdOpensTheSameFile) {
  TempFolder tmp;
  {
    auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 1);
    ASSERT_TRUE(r);
    // meta_put does not check keys, so "locked:x" is accepted although x is not the device id.
    ASSERT_TRUE(meta_put(r->store->db(), "locked:x", Json(true), 1));
  }
  // Only the file name is lowered; the store keeps the id as it was given here.
  auto upper = open_store_file(tmp.path(), testing::kBranch, "0F8FAD5B-D9CB-469F-A165-70867728950E", 2);
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->store->path(), store_file(tmp));
  EXPECT_EQ(*meta_get(upper->store->db(), "locked:x"), Json(true));
}

TEST(OpenStore, HealthOfEachKindOfFailure) {
  {
    TempFolder tmp;
    // The text passes the length check and is refused when the path is built, before SQLite could
    // create a file, so the folder stays empty.
    const DatabaseHealth h = open_health(tmp, "not-a-uuid");
    EXPECT_EQ(h, DatabaseHealth::with(DatabaseHealth::Kind::Unavailable,
                                      "invalid input: device_id must be a hyphenated UUID"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
  {
    TempFolder tmp;
    auto r = open_store_file(tmp.path(), "", testing::kDevice, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid input: branch_id must be 1..=128 bytes");
  }
  {
    TempFolder tmp;
    std::string noise(8192, '\0');
    // The fixed seed gives the same bytes on each run.
    std::mt19937 gen(7);
    for (auto& c : noise) c = static_cast<char>(gen());
    testing::write_bytes(store_file(tmp), noise);
    // The open stops at quick_check, before WAL or the migrations could write, which is why the
    // bytes compared below are unchanged.
    const DatabaseHealth h = open_health(tmp);
    EXPECT_EQ(h.kind, DatabaseHealth::Kind::Corrupt) << h.detail;
    EXPECT_STREQ(database_health_status(h.kind), "corrupt");
    EXPECT_EQ(testing::read_bytes(store_file(tmp)), noise);  // never changed or moved
  }
  {
    TempFolder tmp;
    {
      auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 1);
      // Version 4 is one above the newest supported version, 3. The block then closes the store,
      // so the next open reads the row from the file.
      testing::must_exec(r->store->db(), "INSERT INTO schema_migrations VALUES (4, 'later', 2)");
    }
    const DatabaseHealth h = open_health(tmp);
    EXPECT_EQ(h, DatabaseHealth::with(DatabaseHealth::Kind::SchemaTooNew,
                                      "database schema version 4 is newer than this app supports (3)"));
    EXPECT_STREQ(database_health_status(h.kind), "schema_too_new");
  }
}

TEST(OpenStore, AVersionOneFileMigratesAndLeavesAPreV2Backup) {
  TempFolder tmp;
  {
    sqlite3* db = nullptr;
    // Built over a plain SQLite connection, because open_store_file would create the newest schema
    // at once.
    ASSERT_EQ(sqlite3_open(store_file(tmp).c_str(), &db), SQLITE_OK);
    // The script is looked up beside this source file, so the source folder must be present when
    // the test runs.
    testing::must_exec(db, testing::read_bytes(fs::path(__FILE__).parent_path() / "testdata" /
                                               "store_v1.sql"));
    sqlite3_close(db);
  }
  auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 1'800'000'000'000);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*read_schema_version(r->store->db()), kNewestSchemaVersion);
  auto backups = list_store_backups(tmp.path() / "backups", std::string("pos-") + testing::kDevice);
  // One backup covers the whole way from version 1 to 3. It is named after the first step, and the
  // 13-digit time is padded to 16 digits.
  ASSERT_EQ(backups->size(), 1u);
  EXPECT_EQ(backups->front().filename().string(),
            std::string("pos-") + testing::kDevice + ".0001800000000000.pre-v2.sqlite3");
}

TEST(OpenStore, TheClockMarkIsOnlyRaised) {
  TempFolder tmp;
  { ASSERT_TRUE(open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 5000)); }
  // The time 4000 lies below the stored 5000, so the mark is not rewritten, and an earlier clock
  // does not stop the store from opening.
  auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 4000);
  ASSERT_TRUE(r);
  EXPECT_EQ(*read_meta_integer(r->store->db(), kMetaClockHighWater), 5000);
}

TEST(OpenStore, CloseReportsAndReleasesTheConnection) {
  TempFolder tmp;
  auto r = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 1);
  ASSERT_TRUE(r);
  // Moving the store out leaves r with a null pointer, so the connection is not closed again when
  // r goes.
  EXPECT_TRUE(close_device_store(std::move(r->store)));
  // A null store counts as already closed and is a success.
  EXPECT_TRUE(close_device_store(nullptr));
}

}  // namespace
}  // namespace morvat
