/*
 * Checks record_server_clock against a real store file in a temporary folder. The manual clock is
 * never moved, so only the mark in the store decides trust. Tests that need a mark call open_store
 * first; without it the slot holds no store.
 */
#include "commands/api.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/store/meta.hpp"
#include "core/store/open_store.hpp"
#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::ManualClock;

class ClockAnchorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs out of each other's folders.
    root = fs::temp_directory_path() / ("morvat-clock-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "data");
    core = std::make_shared<ShellCore>(AppPaths{root, root / "data", root / "diagnostics", root / "logs"},
                                       RuntimeConfig{}, Settings{}, false, clock);
  }
  void TearDown() override {
    // Releases the core, and with it the open store, before its files are deleted.
    core.reset();
    fs::remove_all(root);
  }
  void open_store() {
    auto opened = open_store_file(root / "data", "branch-1", "6f1c2a34-0000-4000-8000-000000000001", now());
    ASSERT_TRUE(opened) << opened.error();
    core->lock_store()->store = std::move(opened->store);
  }
  // Only valid after open_store, since the slot's store is used unchecked.
  std::optional<int64_t> mark() {
    auto slot = core->lock_store();
    return read_meta_integer(slot->store->db(), kMetaClockHighWater).value();
  }
  int64_t now() const { return clock->now_ms(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'800'000'000'000);
  fs::path root;
  std::shared_ptr<ShellCore> core;
};

TEST_F(ClockAnchorTest, NotActivatedIsTrustedAndWritesNothing) {
  // One day ahead, which the next test shows to be untrusted once a store is open.
  EXPECT_TRUE(record_server_clock(*core, now() + 86'400'000));
}

TEST_F(ClockAnchorTest, ServerTimeReplacesTheMarkAndDecidesTrust) {
  open_store();
  const int64_t t = now();
  // A server a day ahead: the local clock is behind by more than ten minutes.
  EXPECT_FALSE(record_server_clock(*core, t + 86'400'000));
  EXPECT_EQ(mark(), t + 86'400'000);
  // Without a date the stored mark still decides.
  EXPECT_FALSE(record_server_clock(*core, std::nullopt));
  // A lower server time replaces the mark.
  EXPECT_TRUE(record_server_clock(*core, t - 3'600'000));
  EXPECT_EQ(mark(), t - 3'600'000);
  // Five minutes ahead is within the tolerance.
  EXPECT_TRUE(record_server_clock(*core, now() + 300'000));
}

}  // namespace
}  // namespace morvat
