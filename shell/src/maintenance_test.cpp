// The daily backup check and the maintenance loop, with an injected clock.
#include "maintenance.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "core/store/backup.hpp"
#include "state/shell_state.hpp"
#include "core/log.hpp"
#include "state/store_open.hpp"
#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::ManualClock;
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kT = 1'800'000'000'000;  // the injected "now" of the first backup

class MaintenanceTest : public ::testing::Test {
 protected:
  MaintenanceTest() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("morvat-maint-" + std::to_string(rd()));
    fs::create_directories(root_ / "data");
    core_ = std::make_shared<ShellCore>(AppPaths{root_, root_ / "data", root_ / "diagnostics", root_ / "logs"},
                                        RuntimeConfig{}, Settings{}, false, clock_);
    set_log_sink([this](LogLevel level, std::string_view, std::string_view text) {
      std::lock_guard lk(log_mutex_);
      log_.push_back(std::string(log_level_name(level)) + " " + std::string(text));
    });
  }
  ~MaintenanceTest() override {
    set_log_sink(nullptr);
    fs::remove_all(root_);
  }
  void activate() {
    ActivationRecord a;
    a.branch_id = "branch-1";
    a.branch_code = "B1";
    a.device_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    a.label = "till";
    auto slot = core_->lock_store();
    ASSERT_FALSE(open_device_store(core_->paths, *slot, a, 1000));
  }
  fs::path backups() const { return root_ / "data" / "backups"; }
  size_t backup_count() const {
    if (!fs::exists(backups())) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()));
  }
  // Sets every backup file's modification time to `ms` and forgets this run's last backup.
  void age_backups_to(int64_t ms) {
    for (const auto& e : fs::directory_iterator(backups())) {
      const timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
      const timespec times[2] = {t, t};
      ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
    }
    core_->last_backup_at.store(0);
  }
  std::vector<std::string> log() {
    std::lock_guard lk(log_mutex_);
    return log_;
  }
  fs::path root_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kT);
  std::shared_ptr<ShellCore> core_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(MaintenanceTest, ADailyBackupIsDueAfterTwentyFourHours) {
  activate();
  ASSERT_TRUE(write_backup(*core_, kT));
  EXPECT_EQ(core_->last_backup_at.load(), kT);
  EXPECT_EQ(*backup_if_due(*core_, kT + kDay - 1), false);
  EXPECT_EQ(*backup_if_due(*core_, kT + kDay), true);
  EXPECT_EQ(backup_count(), 2u);

  // After a restart only the files' times count.
  age_backups_to(kT);
  EXPECT_EQ(*backup_if_due(*core_, kT + kDay - 1), false);
  EXPECT_EQ(*backup_if_due(*core_, kT + kDay), true);
  // A file dated after now (the clock went back) postpones the backup.
  age_backups_to(kT + 5 * kDay);
  EXPECT_EQ(*backup_if_due(*core_, kT + kDay * 3), false);
  EXPECT_EQ(log().front().rfind("INFO database backup written: ", 0), 0u);
}

TEST_F(MaintenanceTest, TheLoopBacksUpOnlyWhenDueAndNeverWhileBusy) {
  activate();
  MaintenanceLoop loop(core_, {std::chrono::hours(1)});
  // The first round runs at once: no backup exists yet, so one is due.
  while (loop.rounds() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(backup_count(), 1u);
  clock_->set(kT + kDay - 1);
  EXPECT_FALSE(loop.run_round());
  clock_->set(kT + kDay);
  core_->busy.store(true);
  EXPECT_FALSE(loop.run_round());
  EXPECT_EQ(backup_count(), 1u);
  core_->busy.store(false);
  EXPECT_TRUE(loop.run_round());
  EXPECT_EQ(backup_count(), 2u);
}

TEST_F(MaintenanceTest, NoStoreIsSilentAndFailuresAreLogged) {
  {
    MaintenanceLoop loop(core_, {std::chrono::hours(1)});
    EXPECT_FALSE(loop.run_round());
    EXPECT_EQ(write_backup(*core_, kT).error().code, "NOT_ACTIVATED");
  }  // stops at once although its period is an hour
  EXPECT_TRUE(log().empty());

  activate();
  // A backup that cannot be pruned: the new file stays, the call fails, last_backup_at is kept.
  fs::create_directories(backups() / ("pos-0f8fad5b-d9cb-469f-a165-70867728950e.0000000000000001.manual.sqlite3") / "x");
  for (int64_t t = 2; t <= 5; ++t) ASSERT_TRUE(write_backup(*core_, t));
  auto failed = write_backup(*core_, 6);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "IO_ERROR");
  EXPECT_EQ(core_->last_backup_at.load(), 5);
  clock_->set(kT * 2);
  MaintenanceLoop loop(core_, {std::chrono::hours(1)});
  while (loop.rounds() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(log().back().rfind("ERROR daily backup failed: IO_ERROR: file system error: ", 0), 0u)
      << log().back();
}

}  // namespace
}  // namespace morvat
