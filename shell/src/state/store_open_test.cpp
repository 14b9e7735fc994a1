// The store slot after opening and closing the device store.
#include "state/store_open.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/store/print_jobs.hpp"
#include "printing/job_transactions.hpp"
#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::ManualClock;

// The random number in the folder name keeps test runs apart. Only root and data are created;
// diagnostics and logs are just named. Each test declares this before its core, so the core is
// destroyed first and the folder is removed after it.
struct TempRoot {
  TempRoot() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("morvat-open-" + std::to_string(rd()));
    fs::create_directories(root / "data");
  }
  ~TempRoot() { fs::remove_all(root); }
  AppPaths paths() const { return {root, root / "data", root / "diagnostics", root / "logs"}; }
  fs::path root;
};

ActivationRecord record(std::string device_id) {
  ActivationRecord a;
  a.branch_id = "branch-1";
  a.branch_code = "B1";
  a.device_id = std::move(device_id);
  a.label = "till";
  return a;
}

TEST(StoreOpen, SuccessFillsTheSlotAndCloseEmptiesIt) {
  TempRoot tmp;
  auto core = std::make_shared<ShellCore>(tmp.paths(), RuntimeConfig{}, Settings{}, true,
                                          std::make_shared<ManualClock>(1000));
  {
    // The inner scope gives the slot back before close_store runs, since that calls lock_store
    // itself.
    auto slot = core->lock_store();
    EXPECT_EQ(open_device_store(tmp.paths(), *slot, record("0f8fad5b-d9cb-469f-a165-70867728950e"), 1000),
              std::nullopt);
    EXPECT_TRUE(slot->store);
    EXPECT_TRUE(slot->recovery);
    EXPECT_EQ(slot->health, DatabaseHealth::ok());
    EXPECT_EQ(slot->activation->label, "till");
  }
  EXPECT_TRUE(fs::exists(tmp.root / "data" / "pos-0f8fad5b-d9cb-469f-a165-70867728950e.sqlite3"));
  // Two levels of answer: the outer one says that the call worked on the open store, the inner one
  // that a fresh store had no job to claim.
  auto claim = claim_next_print_job(core);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(*claim);

  EXPECT_EQ(close_store(*core), std::nullopt);
  auto slot = core->lock_store();
  EXPECT_FALSE(slot->store);
  EXPECT_EQ(slot->health, DatabaseHealth::ok());
  EXPECT_TRUE(slot->activation);
}

TEST(StoreOpen, AFailedOpenKeepsTheActivationAndExplainsWhy) {
  TempRoot tmp;
  auto core = std::make_shared<ShellCore>(tmp.paths(), RuntimeConfig{}, Settings{}, true,
                                          std::make_shared<ManualClock>(1000));
  {
    auto slot = core->lock_store();
    // An empty optional means success, hence ASSERT_FALSE. This first open gives the slot a store
    // and a snapshot, so the checks after the second open show that they were dropped.
    ASSERT_FALSE(open_device_store(tmp.paths(), *slot, record("0f8fad5b-d9cb-469f-a165-70867728950e"), 1));
    auto line = open_device_store(tmp.paths(), *slot, record("not-a-uuid"), 2);
    // The code in parentheses comes from core_error_code and the text after the colon from the
    // error's own message.
    EXPECT_EQ(line, "database could not be opened (INVALID_INPUT): invalid input: device_id must be a "
                    "hyphenated UUID");
    EXPECT_FALSE(slot->store);  // the earlier store is gone too
    EXPECT_FALSE(slot->recovery);
    EXPECT_EQ(slot->health.kind, DatabaseHealth::Kind::Unavailable);
    EXPECT_EQ(slot->activation->device_id, "not-a-uuid");
  }
  // With no store in the slot, all three print calls must answer the same code. A claim that
  // succeeded would put an empty string in the list and fail the comparison.
  for (auto r : {claim_next_print_job(core).ok() ? std::string() : claim_next_print_job(core).error().code,
                 run_print_expiry(core).error().code,
                 record_print_outcome(core, "x", AttemptPrinted{}).error().code}) {
    EXPECT_EQ(r, "NOT_ACTIVATED");
  }
  // Closing after a failed open takes the early return and reports nothing.
  EXPECT_EQ(close_store(*core), std::nullopt);
}

}  // namespace
}  // namespace morvat
