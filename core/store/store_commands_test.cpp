// The core store dispatcher: names, argument records, identities, and the meta, orders and
// statistics bodies behind it.
#include "core/store/store_commands.hpp"

#include <gtest/gtest.h>

#include "core/store/meta.hpp"
#include "core/store/stats.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using testing::must_exec;

// Gives each test a new store in its own temporary folder and runs commands through the dispatcher
// as a caller would, with JSON text as arguments. ok() is for calls that must succeed and
// failure() for those that must not.
class StoreCommandsTest : public ::testing::Test {
 protected:
  // The store is opened at clock 1000, which is the value tests later find under clock:high_water.
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  // The default clock of 5000 differs from the opening clock, so a test can tell which of the two
  // stamped a value.
  Result<Json, CoreError> run(std::string_view command, const std::string& args, int64_t now = 5000) {
    return execute_store_command(*opened_.store, command, Json::parse(args), now);
  }
  Json ok(std::string_view command, const std::string& args, int64_t now = 5000) {
    auto r = run(command, args, now);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failure the caller gets a null Json and the test goes on.
    EXPECT_TRUE(r) << command << " " << args << ": " << r.error();
    return r ? *r : Json();
  }
  std::string failure(std::string_view command, const std::string& args) {
    auto r = run(command, args);
    // An unexpected success comes back as text too, so the comparison in the test fails and shows
    // it.
    if (r) return "succeeded";
    return std::string(core_error_code(r.error())) + " " + r.error().message();
  }
  sqlite3* db() { return opened_.store->db(); }
  // Declared before opened_ so that it is destroyed after it: the store is closed before its
  // folder goes away.
  testing::TempFolder tmp_;
  OpenedStore opened_;
};

TEST_F(StoreCommandsTest, NamesMatchExactly) {
  // The arguments would be valid for store_meta_get, so the capital S alone causes the refusal.
  EXPECT_EQ(failure("Store_meta_get", R"({"key":"x"})"), "UNKNOWN_COMMAND unknown command: Store_meta_get");
  // One trailing space is enough to miss. The arguments null and [1,2] here and below suit no
  // record, which shows that the name is decided before the arguments are read.
  EXPECT_EQ(failure("store_meta_get ", "null"), "UNKNOWN_COMMAND unknown command: store_meta_get ");
  EXPECT_EQ(failure(std::string(100, 'n'), "[1,2]"), "UNKNOWN_COMMAND unknown command: " + std::string(64, 'n'));
  // U+0628 takes two bytes in UTF-8, so 64 of them are 128 bytes. The 65th is dropped and the rest
  // kept whole; a cut at 64 bytes would leave only 32.
  std::string arabic;
  for (int i = 0; i < 64; ++i) arabic += "\u0628";
  EXPECT_EQ(failure(arabic + "\u0628", "null"), "UNKNOWN_COMMAND unknown command: " + arabic);
}

TEST_F(StoreCommandsTest, ArgumentRecordsAreReadStrictly) {
  struct Case {
    const char* command;
    const char* args;
    const char* expected;  // a prefix of the failure
  };
  // Each row breaks one rule of reading records: missing, unknown or mistyped members, numbers out
  // of range, and arrays that are too short or too long. A null in place of the record is treated
  // like {}, so it reports the first missing member.
  const Case cases[] = {
      {"store_meta_get", "null", "INVALID_INPUT invalid input: store_meta_get: missing field `key`"},
      {"store_meta_get", "{}", "INVALID_INPUT invalid input: store_meta_get: missing field `key`"},
      {"store_meta_get", "[]", "INVALID_INPUT invalid input: store_meta_get: invalid length 0"},
      {"store_meta_get", "5", "INVALID_INPUT invalid input: store_meta_get: invalid type"},
      {"store_meta_get", R"({"key":"x","extra":1})", "INVALID_INPUT invalid input: store_meta_get: unknown field `extra`"},
      {"store_outbox_list", R"({"branch":"b"})", "INVALID_INPUT invalid input: store_outbox_list: unknown field `branch`"},
      {"store_outbox_claim", R"({"branch_id":"branch-1","max_items":-1,"max_bytes":1,"now":1})",
       "INVALID_INPUT invalid input: store_outbox_claim: "},
      {"store_outbox_claim", R"({"branch_id":"branch-1","max_items":2.5,"max_bytes":1,"now":1})",
       "INVALID_INPUT invalid input: store_outbox_claim: "},
      {"store_outbox_claim", R"({"branch_id":"branch-1","max_items":1,"max_bytes":1,"now":"1"})",
       "INVALID_INPUT invalid input: store_outbox_claim: "},
      {"store_outbox_claim", R"(["branch-1", 1])", "INVALID_INPUT invalid input: store_outbox_claim: invalid length 2, expected struct ClaimArgs with 4 elements"},
      {"store_outbox_update", R"({"command_id":"a","patch":{"status":null}})", "INVALID_INPUT invalid input: store_outbox_update: "},
      {"store_outbox_enqueue_batch", R"({"inputs":[{"command_id":"a"}]})", "INVALID_INPUT invalid input: store_outbox_enqueue_batch: missing field"},
      {"store_outbox_enqueue_batch", R"({"inputs":[],"now":1.5})", "INVALID_INPUT invalid input: store_outbox_enqueue_batch: "},
      // An array that ends before a required member is refused, also with optional ones after it.
      {"store_outbox_enqueue_batch", "[]", "INVALID_INPUT invalid input: store_outbox_enqueue_batch: invalid length 0, expected struct EnqueueArgs with 2 elements"},
      {"store_outbox_list", R"(["b", 1])", "INVALID_INPUT invalid input: store_outbox_list: invalid length 2, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    const std::string f = failure(c.command, c.args);
    // rfind with position 0 can only match at the start, so this tests for a prefix. Rows that end
    // in "{command}: " fix the code and the command but leave the reason's wording open.
    EXPECT_EQ(f.rfind(c.expected, 0), 0u) << c.command << " " << c.args << " -> " << f;
  }
  // The array form reads members in declaration order.
  ok("store_meta_set", R"(["locked:0f8fad5b-d9cb-469f-a165-70867728950e", true])");
  // Reading true back shows that the array above put its first element into key and its second
  // into value.
  EXPECT_EQ(ok("store_meta_get", R"(["locked:0f8fad5b-d9cb-469f-a165-70867728950e"])"), Json(true));
}

TEST_F(StoreCommandsTest, MetaKeysBelongToThisBranchAndDevice) {
  const std::string device = testing::kDevice;
  // The part after the colon must be the activated branch for bootstrap and shift, and the
  // activated device for grant, locked and confirmed_carts.
  for (const std::string& key : std::vector<std::string>{"bootstrap:branch-1", "shift:branch-1", "grant:" + device, "locked:" + device,
                                                         "confirmed_carts:" + device}) {
    EXPECT_EQ(ok("store_meta_set", Json({{"key", key}, {"value", {{"v", 1}}}}).dump()), Json(nullptr)) << key;
  }
  EXPECT_EQ(failure("store_meta_set", R"({"key":"bootstrap:B2","value":1})"),
            "BRANCH_MISMATCH branch B2 does not match the activated branch");
  EXPECT_EQ(failure("store_meta_set", R"({"key":"locked:D2","value":1})"),
            "DEVICE_MISMATCH device D2 does not match the activated device");
  EXPECT_EQ(failure("store_meta_set", R"({"key":"confirmed_carts:D2","value":[]})"),
            "DEVICE_MISMATCH device D2 does not match the activated device");
  // branch-1 is the activated branch, yet grant keys are compared with the device, so it is
  // refused as a foreign device.
  EXPECT_EQ(failure("store_meta_set", R"({"key":"grant:branch-1","value":1})"),
            "DEVICE_MISMATCH device branch-1 does not match the activated device");
  // An empty id is compared like any other, which leaves two spaces in the message.
  EXPECT_EQ(failure("store_meta_set", R"({"key":"bootstrap:","value":1})"),
            "BRANCH_MISMATCH branch  does not match the activated branch");
  // The store's own keys, the empty key and a prefix in another letter case all get the same
  // refusal on writing.
  for (const char* key : {"clock:high_water", "outbox:last_seq", "", "Bootstrap:branch-1"}) {
    EXPECT_EQ(failure("store_meta_set", Json({{"key", key}, {"value", 1}}).dump()),
              std::string("META_KEY_NOT_ALLOWED meta key not allowed: ") + key);
  }
  // The same native keys can be read. 1000 comes from opening the store in SetUp, and
  // outbox:last_seq is null because nothing has been enqueued yet.
  EXPECT_EQ(ok("store_meta_get", R"({"key":"clock:high_water"})"), Json(1000));
  EXPECT_EQ(ok("store_meta_get", R"({"key":"outbox:last_seq"})"), Json(nullptr));
  // The exception for native keys is exact as well: with a capital C the key falls back to the
  // ordinary check.
  EXPECT_EQ(failure("store_meta_get", R"({"key":"Clock:high_water"})"),
            "META_KEY_NOT_ALLOWED meta key not allowed: Clock:high_water");

  // A second write keeps one row; null is stored, not deleted.
  ok("store_meta_set", R"({"key":"shift:branch-1","value":null})", 7000);
  EXPECT_EQ(ok("store_meta_get", R"({"key":"shift:branch-1"})"), Json(nullptr));
  // A null answer would also fit a missing row, so the row is counted directly. It holds the text
  // null and the stamp 7000, the clock of the second write.
  EXPECT_EQ(testing::query_int(db(), "SELECT COUNT(*) FROM meta WHERE key = 'shift:branch-1' AND "
                                     "value = 'null' AND updated_at = 7000"),
            1);
  // Written past the dispatcher, because a command could only store valid JSON. A value that does
  // not parse must be an error and not pass for a missing key.
  must_exec(db(), "UPDATE meta SET value = '{' WHERE key = 'shift:branch-1'");
  EXPECT_EQ(failure("store_meta_get", R"({"key":"shift:branch-1"})").rfind("STORED_DATA_INVALID", 0), 0u);
}

TEST_F(StoreCommandsTest, TheClockMarkDecidesTrust) {
  DeviceStore& store = *opened_.store;
  must_exec(db(), "DELETE FROM meta WHERE key = 'clock:high_water'");
  // Without a mark there is nothing to compare with, so even clock 0 is trusted.
  EXPECT_TRUE(*is_clock_trusted(store, 0));
  ASSERT_TRUE(meta_put(db(), kMetaClockHighWater, Json(1'000'000'000'000), 1));
  // The clock may lag the mark by 600,000 ms: 1,000,000,000,000 - 600,000 = 999,999,400,000 is
  // still trusted, and one millisecond less is not.
  EXPECT_TRUE(*is_clock_trusted(store, 999'999'400'000));
  EXPECT_FALSE(*is_clock_trusted(store, 999'999'399'999));
  ASSERT_TRUE(raise_clock_high_water(db(), 1'000'000'000'000));
  // Raising the mark to the value it already has writes nothing, so the stamp 1 from meta_put
  // remains.
  EXPECT_EQ(testing::query_int(db(), "SELECT updated_at FROM meta WHERE key = 'clock:high_water'"), 1);
  ASSERT_TRUE(raise_clock_high_water(db(), 1'000'000'000'001));
  // One millisecond above the mark is enough to move it.
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), 1'000'000'000'001);
  // A mark that is not an integer gives an error, which keeps damaged data apart from a clock that
  // is merely not trusted.
  ASSERT_TRUE(meta_put(db(), kMetaClockHighWater, Json(1.5), 1));
  EXPECT_EQ(is_clock_trusted(store, 1).error().message(),
            "stored data is invalid: meta clock:high_water is not an integer");
}

TEST_F(StoreCommandsTest, OrdersStayWithTheirBranch) {
  ok("store_orders_put", R"({"order":{"id":"O9","branch_id":"branch-1","total":1}})");
  ok("store_orders_put", R"({"order":{"id":"O10","branch_id":"branch-1","total":2}})");
  ok("store_orders_put", R"({"order":{"id":"O9","branch_id":"branch-1","total":3}})", 8000);
  // The second put of O9 replaced the first, so it appears once with total 3. The comparison
  // includes the order of the array: O10 comes first although O9 was put before it.
  EXPECT_EQ(ok("store_orders_list", R"({"branch_id":"branch-1"})"),
            Json::parse(R"([{"id":"O10","branch_id":"branch-1","total":2},{"id":"O9","branch_id":"branch-1","total":3}])"));
  // The refusals go from the shape of the order to the type of its id, the length of the id and
  // then the branch.
  EXPECT_EQ(failure("store_orders_put", R"({"order":[1]})"), "INVALID_INPUT invalid input: order must be an object");
  EXPECT_EQ(failure("store_orders_put", R"({"order":{"id":5,"branch_id":"branch-1"}})"),
            "INVALID_INPUT invalid input: order.id must be a string");
  EXPECT_EQ(failure("store_orders_put", R"({"order":{"id":"","branch_id":"branch-1"}})"),
            "INVALID_INPUT invalid input: id must be 1..=128 bytes");
  EXPECT_EQ(failure("store_orders_put", R"({"order":{"id":"O1","branch_id":"B2"}})"),
            "BRANCH_MISMATCH branch B2 does not match the activated branch");
  // Listing a foreign branch is refused, where an empty list would hide the mistake.
  EXPECT_EQ(failure("store_orders_list", R"({"branch_id":"B2"})"),
            "BRANCH_MISMATCH branch B2 does not match the activated branch");

  // An id stored under another branch is never moved or overwritten.
  must_exec(db(), "INSERT INTO orders VALUES ('O1', 'B2', '{\"id\":\"O1\"}', 1)");
  // The message names branch-1 although that is the activated branch: the conflict is with the row
  // already stored under B2.
  EXPECT_EQ(failure("store_orders_put", R"({"order":{"id":"O1","branch_id":"branch-1"}})"),
            "BRANCH_MISMATCH branch branch-1 does not match the activated branch");
  EXPECT_EQ(testing::query_int(db(), "SELECT COUNT(*) FROM orders WHERE id = 'O1' AND branch_id = 'B2'"), 1);
  // One document that does not parse fails the whole list, although O9 can still be read; the bad
  // row is not left out silently.
  must_exec(db(), "UPDATE orders SET doc = 'nope' WHERE id = 'O10'");
  EXPECT_EQ(failure("store_orders_list", R"({"branch_id":"branch-1"})").rfind("STORED_DATA_INVALID", 0), 0u);
}

// Follows one item through its life: enqueued, claimed, accepted, then rejected with a resolution.
// Later steps rely on the state that earlier ones left, so their order matters.
TEST_F(StoreCommandsTest, OutboxThroughTheDispatcher) {
  const std::string inputs =
      R"({"inputs":[{"command_id":"c1","command_type":"t","schema_version":1,"branch_id":"branch-1",)"
      R"("device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","occurred_at":"o","payload":{},"wire_bytes":10}],"now":7000})";
  const Json enqueued = ok("store_outbox_enqueue_batch", inputs);
  ASSERT_EQ(enqueued.size(), 1u);
  // The seq is the 7000 given as "now" in the arguments, not the 5000 that run() passes by
  // default.
  EXPECT_EQ(enqueued[0]["seq"], 7000);
  // The input has no aggregate_id; the answer still carries the member, as null.
  EXPECT_TRUE(enqueued[0]["aggregate_id"].is_null());
  // The item's wire_bytes of 10 fit into max_bytes 100, so the claim takes it and answers it
  // already marked as syncing.
  const Json claimed = ok("store_outbox_claim", R"({"branch_id":"branch-1","max_items":1,"max_bytes":100,"now":8000})");
  EXPECT_EQ(claimed[0]["status"], "syncing");
  // A null last_error is accepted in a patch, while a null status is refused, as the table of
  // argument cases shows.
  EXPECT_EQ(ok("store_outbox_update", R"({"command_id":"c1","patch":{"status":"accepted","last_error":null}})"),
            Json(nullptr));
  EXPECT_EQ(ok("store_outbox_get", R"({"command_id":"c1"})")["status"], "accepted");
  // An id that was not enqueued answers null and no error.
  EXPECT_EQ(ok("store_outbox_get", R"({"command_id":"zz"})"), Json(nullptr));
  // A missing branch_id and a null one list the same single item.
  EXPECT_EQ(ok("store_outbox_list", "{}").size(), 1u);
  EXPECT_EQ(ok("store_outbox_list", R"({"branch_id":null})").size(), 1u);
  // The array form may end before an optional member: [] and [null] list every branch too.
  EXPECT_EQ(ok("store_outbox_list", "[]").size(), 1u);
  EXPECT_EQ(ok("store_outbox_list", "[null]").size(), 1u);
  EXPECT_EQ(ok("store_outbox_list", R"(["branch-1"])").size(), 1u);
  // Counts leave out what the owner resolved; the list keeps it.
  EXPECT_EQ(ok("store_outbox_counts", R"({"branch_id":"branch-1"})"), Json::parse(R"({"accepted":1})"));
  EXPECT_EQ(ok("store_outbox_update", R"({"command_id":"c1","patch":{"status":"rejected","resolution":"kept"}})"),
            Json(nullptr));
  // The only item now has a resolution, so no status is left to count and the answer is an empty
  // object.
  EXPECT_EQ(ok("store_outbox_counts", "{}"), Json::object());
  // Without "now" (only a caller outside the shell leaves it out) the command's clock is used.
  EXPECT_EQ(ok("store_outbox_enqueue_batch",
               R"({"inputs":[{"command_id":"c2","command_type":"t","schema_version":1,"branch_id":"branch-1",)"
               R"("device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","occurred_at":"o","payload":{},"wire_bytes":1}]})",
               9000)[0]["seq"],
            9000);
  // The same in the array form, without its optional "now".
  EXPECT_EQ(ok("store_outbox_enqueue_batch",
               R"([[{"command_id":"c3","command_type":"t","schema_version":1,"branch_id":"branch-1",)"
               R"("device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","occurred_at":"o","payload":{},"wire_bytes":1}]])",
               9500)[0]["seq"],
            9500);
}

TEST_F(StoreCommandsTest, StatisticsReadWithoutWriting) {
  // A new store has no print jobs, and the counts are then empty; they do not list statuses with
  // 0.
  EXPECT_TRUE(count_print_jobs_by_status(db())->empty());
  auto cap = read_store_capacity(*opened_.store);
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->page_size, 4096);
  EXPECT_GT(cap->page_count, 0);
  EXPECT_GT(cap->db_bytes, 0);

  // Another device's store, a file that is not a database and one without an outbox.
  const std::string other_device = "11111111-2222-3333-4444-555555555555";
  {
    // The inner block lets go of this store before its bytes are read and its outbox is counted.
    auto other = open_store_file(tmp_.path(), "branch-1", other_device, 1);
    ASSERT_TRUE(other);
    // Rows are inserted by SQL with pending, accepted, pending, so equal statuses are not
    // neighbours and the count has to group them.
    must_exec(other->store->db(),
              "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, "
              "occurred_at, payload, wire_bytes, status, seq) VALUES ('a', 'b', 'd', 't', 1, 'o', '{}', "
              "1, 'pending', 1), ('b', 'b', 'd', 't', 1, 'o', '{}', 1, 'accepted', 2), ('c', 'b', 'd', "
              "'t', 1, 'o', '{}', 1, 'pending', 3)");
  }
  // 4096 bytes of j lack the header of an SQLite file. SQLite looks at the content only on first
  // use, so the failure comes from the count and not from opening.
  testing::write_bytes(tmp_.path() / "pos-junk.sqlite3", std::string(4096, 'j'));
  {
    // A valid database without an outbox table: it opens, and then the counting statement fails.
    sqlite3* empty = nullptr;
    sqlite3_open((tmp_.path() / "pos-empty.sqlite3").c_str(), &empty);
    must_exec(empty, "CREATE TABLE x (y)");
    sqlite3_close(empty);
  }
  const std::string mine = std::string("pos-") + testing::kDevice + ".sqlite3";
  // Built by hand because list_device_store_files would leave out the junk and empty names, which
  // hold no UUID. The walk keeps this order and does not sort.
  const std::vector<OtherDatabaseEntry> entries = {
      {mine, testing::kDevice, 0, 0},
      {"pos-" + other_device + ".sqlite3", other_device, 0, 0},
      {"pos-junk.sqlite3", "junk", 0, 0},
      {"pos-empty.sqlite3", "empty", 0, 0},
  };
  // Read before the walk starts, so a difference at the end could only come from counting.
  const std::string before = testing::read_bytes(tmp_.path() / ("pos-" + other_device + ".sqlite3"));
  // The one iterator carries the position from call to call, and the loop ends at the first empty
  // result.
  auto it = entries.cbegin();
  std::vector<OtherDatabaseReport> reports;
  while (auto r = next_other_database(it, entries.cend(), tmp_.path(), mine)) reports.push_back(*r);
  // Four entries less the store's own make three reports, with the two failures among them.
  ASSERT_EQ(reports.size(), 3u);
  // Of the three rows inserted above, one is accepted and two are pending.
  EXPECT_EQ(reports[0].outbox, (StatusCounts{{"accepted", 1}, {"pending", 2}}));
  // Damaged content and a missing table get different codes, so a reader of the report can tell
  // them apart.
  EXPECT_EQ(reports[1].error_code, "STORE_CORRUPT");
  EXPECT_EQ(reports[2].error_code, "STORE_SQLITE");
  EXPECT_EQ(testing::read_bytes(tmp_.path() / ("pos-" + other_device + ".sqlite3")), before);
  // The file is opened without permission to create it, so a missing one is an error, and the next
  // line checks that none was left behind.
  EXPECT_STREQ(core_error_code(count_outbox_in_file(tmp_.path() / "missing.sqlite3").error()), "STORE_SQLITE");
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "missing.sqlite3"));
}

}  // namespace
}  // namespace morvat
