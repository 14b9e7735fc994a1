// The store commands' road from the dispatcher to the core, and store_backup.
#include "commands/store.hpp"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <set>

#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "state/store_open.hpp"
#include "task_pool.hpp"
#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
// The same id is written out by hand inside the JSON literals below, so changing it here alone
// would leave the activated device and the enqueued commands apart.
constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Runs the commands through the real command table, a real core over a temporary folder and a
// four-thread pool. googletest builds a fresh fixture for each test, so no store is open until the
// test calls activate().
class StoreCommandTest : public ::testing::Test {
 protected:
  StoreCommandTest() : pool_("commands", 4) {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("morvat-cmd-" + std::to_string(rd()));
    fs::create_directories(root_ / "data");
    state_.core = std::make_shared<ShellCore>(AppPaths{root_, root_ / "data", root_ / "diagnostics", root_ / "logs"},
                                              RuntimeConfig{}, Settings{}, false, clock_);
  }
  ~StoreCommandTest() override {
    fs::remove_all(root_);
  }
  // The slot is locked while the store is opened and released on return, so the commands that
  // follow can take it. An ASSERT in this helper leaves only the helper; the test itself carries
  // on.
  void activate() {
    ActivationRecord a;
    a.branch_id = "branch-1";
    a.branch_code = "B1";
    a.device_id = kDevice;
    a.label = "till";
    auto slot = state_.core->lock_store();
    ASSERT_FALSE(open_device_store(state_.core->paths, *slot, a, 1000));
    ASSERT_TRUE(slot->store);
  }
  // Turns the asynchronous dispatch into a blocking call: the command runs on a pool thread and
  // the respond callback fulfils the promise this thread waits for. The promise is shared because
  // std::function needs a copyable callback and a promise can only be moved. The callback may run
  // once only, as a second set_value would throw.
  std::pair<bool, std::string> call(const std::string& name, const std::string& json) {
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    PageCall c{name, CallBody::json(json), "main",
               [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); }};
    EXPECT_TRUE(dispatch_command(command_table(), state_, pool_, std::move(c))) << name;
    return future.get();
  }
  fs::path root_;
  // Stands still at 1000 ms until a test moves it, so times taken from the shell clock can be
  // compared exactly.
  std::shared_ptr<testing_support::ManualClock> clock_ =
      std::make_shared<testing_support::ManualClock>(1000);
  ShellState state_;
  // Declared after state_ and so destroyed before it: the pool's threads have ended by the time
  // the state they work on goes.
  TaskPool pool_;
};

// The empty object has no key for store_meta_get, yet the answer is NOT_ACTIVATED: the missing
// store is reported ahead of missing fields.
TEST_F(StoreCommandTest, EveryStoreCommandAnswersNotActivatedWithoutAStore) {
  for (const char* name : {"store_meta_get", "store_meta_set", "store_orders_put", "store_orders_list",
                           "store_outbox_enqueue_batch", "store_outbox_claim", "store_outbox_get",
                           "store_outbox_list", "store_outbox_counts", "store_outbox_update", "store_backup"}) {
    EXPECT_EQ(call(name, "{}"), std::make_pair(false, std::string(R"({"code":"NOT_ACTIVATED","message":"this device is not activated yet"})")))
        << name;
  }
}

// There is no activate() here, so looking up the store first would give NOT_ACTIVATED.
// INVALID_INPUT shows that the shape of the arguments is checked before that.
TEST_F(StoreCommandTest, EnqueueNeedsAnObjectEvenBeforeTheStoreIsLookedAt) {
  for (const char* args : {"null", "[]", "5"}) {
    EXPECT_EQ(call("store_outbox_enqueue_batch", args),
              std::make_pair(false, std::string(R"({"code":"INVALID_INPUT","message":"store_outbox_enqueue_batch: arguments must be an object"})")));
  }
  // Built by hand because call() sends JSON bodies only. A body of raw bytes is refused ahead of
  // the store lookup too, with a message that does not name the command.
  PageCall binary{"store_meta_get", CallBody::bytes("\x01"), "main", nullptr};
  auto promise = std::make_shared<std::promise<std::string>>();
  binary.respond = [promise](bool, std::string t) { promise->set_value(t); };
  dispatch_command(command_table(), state_, pool_, std::move(binary));
  EXPECT_EQ(promise->get_future().get(), R"({"code":"INVALID_INPUT","message":"arguments must be a JSON object"})");
}

TEST_F(StoreCommandTest, TheShellClockReplacesThePagesNow) {
  activate();
  clock_->set(1'800'000'000'000);
  auto [ok, text] = call("store_outbox_enqueue_batch",
                         R"({"now":0,"inputs":[{"command_id":"c1","command_type":"t","schema_version":1,)"
                         R"("branch_id":"branch-1","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                         R"("occurred_at":"o","payload":{},"wire_bytes":1}]})");
  ASSERT_TRUE(ok) << text;
  // The page sent now as 0, but the first seq in an empty outbox equals the shell clock's
  // 1,800,000,000,000.
  EXPECT_EQ(Json::parse(text)[0]["seq"].get<int64_t>(), 1'800'000'000'000);
  // The claim's now is the page's own.
  auto [claim_ok, claimed] = call("store_outbox_claim", R"({"branch_id":"branch-1","max_items":5,"max_bytes":9,"now":42})");
  ASSERT_TRUE(claim_ok) << claimed;
  EXPECT_EQ(Json::parse(claimed)[0]["claimed_at"], 42);
  EXPECT_EQ(call("store_meta_set", R"({"key":"locked:0f8fad5b-d9cb-469f-a165-70867728950e","value":true})"),
            std::make_pair(true, std::string("null")));
  // An unknown command id is a successful null, not an error.
  EXPECT_EQ(call("store_outbox_get", R"({"command_id":"zz"})"), std::make_pair(true, std::string("null")));
  // A misspelt field is refused by name instead of being ignored, which would hide the page's
  // mistake.
  EXPECT_EQ(call("store_meta_get", R"({"kee":"x"})").second,
            R"({"code":"INVALID_INPUT","message":"invalid input: store_meta_get: unknown field `kee`, expected `key`"})");
}

// Forty callers each enqueue a pair over four pool threads. If another call could get between the
// two inserts of a pair, its seqs would not be neighbours.
TEST_F(StoreCommandTest, CommandsSentTogetherSeeNoHalfDoneTransaction) {
  activate();
  // A future from std::async waits in its destructor, so even when an ASSERT ends the test early
  // the remaining calls finish before the fixture is torn down.
  std::vector<std::future<std::pair<bool, std::string>>> answers;
  for (int i = 0; i < 40; ++i) {
    answers.push_back(std::async(std::launch::async, [this, i] {
      const std::string id = "c" + std::to_string(i);
      return call("store_outbox_enqueue_batch",
                  R"({"inputs":[{"command_id":")" + id + R"(a","command_type":"t","schema_version":1,)"
                  R"("branch_id":"branch-1","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                  R"("occurred_at":"o","payload":{},"wire_bytes":1},{"command_id":")" + id +
                      R"(b","command_type":"t","schema_version":1,"branch_id":"branch-1","device_id":)"
                      R"("0f8fad5b-d9cb-469f-a165-70867728950e","occurred_at":"o","payload":{},"wire_bytes":1}]})");
    }));
  }
  std::set<int64_t> seqs;
  for (auto& a : answers) {
    auto [ok, text] = a.get();
    ASSERT_TRUE(ok) << text;
    const Json items = Json::parse(text);
    // The clock stays at 1000 throughout, so seq cannot simply be the time: the second item must
    // get the first one's seq plus one.
    EXPECT_EQ(items[1]["seq"].get<int64_t>(), items[0]["seq"].get<int64_t>() + 1);
    for (const auto& it : items) seqs.insert(it["seq"].get<int64_t>());
  }
  // 40 calls of 2 items give 80 seqs; a smaller set would mean that one was handed out twice.
  EXPECT_EQ(seqs.size(), 80u);
}

TEST_F(StoreCommandTest, StoreBackupWritesOneManualBackup) {
  activate();
  // Unlike the enqueue command, this one accepts null as its arguments.
  auto [ok, text] = call("store_backup", "null");
  ASSERT_TRUE(ok) << text;
  EXPECT_EQ(text, "null");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / "data" / "backups")) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0].find(".manual.sqlite3"), std::string::npos);
  EXPECT_GT(state_.core->last_backup_at.load(), 0);
}

}  // namespace
}  // namespace morvat
