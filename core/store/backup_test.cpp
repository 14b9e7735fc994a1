// Backup files: naming, listing, and pruning to the newest five.
#include "core/store/backup.hpp"

#include <gtest/gtest.h>

#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Runs backup naming, listing and pruning against files in a temporary folder. The fixture opens a
// store, and each of its tests writes backups through backup_store, plants files with chosen
// names, or does both. The outcome is then read back with list_store_backups and compared with
// names rebuilt by the helpers here. Backup times are passed in as plain numbers, so the results
// do not depend on the real clock.
constexpr const char* kOtherDevice = "11111111-2222-3333-4444-555555555555";

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

std::string stem() { return std::string("pos-") + testing::kDevice; }
// Zero-pads the time to 16 digits, the width the backup names use: 5000 becomes 0000000000005000.
std::string backup_name(int64_t time, const std::string& reason) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%016lld", static_cast<long long>(time));
  return stem() + "." + stamp + "." + reason + ".sqlite3";
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  fs::path folder() const { return tmp_.path() / "backups"; }
  // A failed listing is recorded as a test failure and then read as an empty list, so the error
  // result is never dereferenced.
  std::vector<std::string> listed() {
    auto r = list_store_backups(folder(), stem());
    EXPECT_TRUE(r);
    return r ? names(*r) : std::vector<std::string>{};
  }
  // Declared before opened_ and so destroyed after it: the connection is closed before the folder
  // object goes.
  TempFolder tmp_;
  OpenedStore opened_;
};

TEST(BackupNames, ParseTimeReasonAndCounter) {
  // The reason may hold a hyphen itself, so only a numeric last part counts as the counter:
  // "pre-v2-11" gives "pre-v2" and 11, while "pre-v2" stays whole with counter 0.
  auto n = parse_backup_name("pos-a.0000000000001234.pre-v2-11.sqlite3", "pos-a");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->time, 1234);
  EXPECT_EQ(n->reason, "pre-v2");
  EXPECT_EQ(n->counter, 11u);
  n = parse_backup_name("pos-a.0000000000001234.pre-v2.sqlite3", "pos-a");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->reason, "pre-v2");
  EXPECT_EQ(n->counter, 0u);
  EXPECT_FALSE(parse_backup_name("pos-a.x.manual.sqlite3", "pos-a"));
  EXPECT_FALSE(parse_backup_name("pos-b.0000000000001234.manual.sqlite3", "pos-a"));
  EXPECT_EQ(store_stem_of("/x/pos-a.sqlite3"), "pos-a");
  // A bare file name has no parent folder, so the result falls back to the current one.
  EXPECT_EQ(backups_folder_of("pos-a.sqlite3"), fs::path("./backups"));
}

TEST_F(BackupTest, WritesAReadableCopyAndCountsSameMillisecondNames) {
  // This row marks the live data, so that finding it in the copy shows the contents were carried
  // over.
  testing::must_exec(opened_.store->db(), "INSERT INTO meta VALUES ('k', '1', 1)");
  auto first = backup_store(*opened_.store, "manual", 5000);
  auto second = backup_store(*opened_.store, "manual", 5000);
  auto third = backup_store(*opened_.store, "manual", 5000);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->filename().string(), backup_name(5000, "manual"));
  // The first backup of a millisecond has no counter; the numbering starts at 1 with the second.
  EXPECT_EQ(second->filename().string(), backup_name(5000, "manual-1"));
  EXPECT_EQ(third->filename().string(), backup_name(5000, "manual-2"));

  sqlite3* copy = nullptr;
  ASSERT_EQ(sqlite3_open_v2(first->c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(testing::query_int(copy, "SELECT COUNT(*) FROM meta WHERE key = 'k'"), 1);
  sqlite3_close(copy);
}

TEST_F(BackupTest, ListingOrdersByTimeThenCounterAsANumber) {
  fs::create_directories(folder());
  // Planted out of order on purpose. Compared as text, "manual-10" would come before "manual-2".
  // The last two names, another store's backup and a note, must not be listed.
  for (const auto& n : {backup_name(7, "manual-10"), backup_name(7, "manual-2"),
                        backup_name(7, "manual"), backup_name(3, "pre-v2"),
                        std::string("pos-") + kOtherDevice + ".0000000000000001.manual.sqlite3",
                        stem() + ".note.txt"}) {
    testing::write_bytes(folder() / n, "x");
  }
  EXPECT_EQ(listed(), (std::vector<std::string>{backup_name(3, "pre-v2"), backup_name(7, "manual"),
                                                backup_name(7, "manual-2"),
                                                backup_name(7, "manual-10")}));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(list_store_backups(tmp_.path() / "missing", stem())->empty());
}

TEST_F(BackupTest, SixBackupsLeaveTheNewestFiveAndSpareOtherStores) {
  fs::create_directories(folder());
  const std::string other = std::string("pos-") + kOtherDevice + ".0000000000000001.manual.sqlite3";
  testing::write_bytes(folder() / other, "other store");
  // The sixth write brings the count to six, so the backup of time 1000 goes and 2000 to 6000
  // stay. The other store's file is older than all of them and would go first if it were counted.
  for (int64_t t = 1; t <= 6; ++t) ASSERT_TRUE(backup_store(*opened_.store, "manual", t * 1000));
  EXPECT_EQ(listed(), (std::vector<std::string>{backup_name(2000, "manual"), backup_name(3000, "manual"),
                                                backup_name(4000, "manual"), backup_name(5000, "manual"),
                                                backup_name(6000, "manual")}));
  EXPECT_TRUE(fs::exists(folder() / other));
}

TEST_F(BackupTest, ANameDatedInTheFutureNeverMakesTheNewBackupDeleteItself) {
  // The clock was once far ahead: five backups carry times later than every new one.
  fs::create_directories(folder());
  for (int64_t t = 1; t <= 5; ++t) {
    testing::write_bytes(folder() / backup_name(9'000'000'000'000 + t, "manual"), "future");
  }
  // Each round starts with five files, adds one and must end with five again. Ordered by the dates
  // in the names alone, the new backup would be the oldest and would be the one deleted.
  for (int64_t now = 1000; now <= 3000; now += 1000) {
    auto written = backup_store(*opened_.store, "manual", now);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(fs::exists(*written)) << now;
    EXPECT_EQ(listed().size(), 5u);
  }
  // Each round removed the oldest of the rest: the future ones count as dated "now".
  const auto left = listed();
  EXPECT_NE(std::find(left.begin(), left.end(), backup_name(3000, "manual")), left.end());
}

TEST_F(BackupTest, CounterNamesAreOrderedAsNumbersWhenPruning) {
  // Twelve backups in one millisecond: the survivors are the five highest counters.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(backup_store(*opened_.store, "manual", 4000));
  // The twelve names run from no counter up to 11, so 7 to 11 remain. In text order 10 and 11
  // would sort before 2 and be deleted although they are the newest.
  EXPECT_EQ(listed(), (std::vector<std::string>{backup_name(4000, "manual-7"), backup_name(4000, "manual-8"),
                                                backup_name(4000, "manual-9"), backup_name(4000, "manual-10"),
                                                backup_name(4000, "manual-11")}));
}

TEST_F(BackupTest, AFailedDeletionIsAnIoErrorButTheNewBackupStays) {
  // It bears a valid backup name with the oldest time, which makes it the first candidate for
  // pruning.
  fs::create_directories(folder() / backup_name(1, "manual"));  // a folder that cannot be removed
  testing::write_bytes(folder() / backup_name(1, "manual") / "inside", "x");
  // These four and the folder make five, so nothing has to be deleted until the write at time 6.
  for (int64_t t = 2; t <= 5; ++t) ASSERT_TRUE(backup_store(*opened_.store, "manual", t));
  auto r = backup_store(*opened_.store, "manual", 6);
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "IO_ERROR");
  // The new file is written before the pruning, so it outlives the error that the pruning returns.
  EXPECT_TRUE(fs::exists(folder() / backup_name(6, "manual")));
}

}  // namespace
}  // namespace morvat
