// Outbox records, their checks and the outbox operations.
#include "core/store/outbox.hpp"

#include <gtest/gtest.h>

#include "core/store/meta.hpp"
#include "core/store/rows.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using testing::must_exec;
using testing::query_int;
using St = OutboxItemStatus;

// An input that passes every check for the fixture's store, so a test changes only what it is
// about. With the default 100 wire bytes an entry costs 101 in a claim.
OutboxInput input(const std::string& id, uint64_t wire_bytes = 100) {
  OutboxInput in;
  in.command_id = id;
  in.command_type = "order.add_line";
  in.schema_version = 1;
  in.branch_id = testing::kBranch;
  in.device_id = testing::kDevice;
  in.occurred_at = "2026-12-17T01:00:00.000Z";
  in.payload = Json::object({{"order_id", "O1"}, {"qty", 2}});
  in.wire_bytes = wire_bytes;
  return in;
}

// Gives each test a new store in its own folder, opened with the clock at 1000.
class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  DeviceStore& store() { return *opened_.store; }
  sqlite3* db() { return store().db(); }
  // A refused batch is recorded as a failure and answered as an empty vector, so the sizes
  // asserted in the tests also protect the indexing that follows.
  std::vector<OutboxItem> enqueue(std::vector<OutboxInput> inputs, int64_t now) {
    auto r = outbox_enqueue_batch(store(), inputs, now);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : std::vector<OutboxItem>{};
  }
  St status_of(const std::string& id) { return (*select_outbox_item(db(), id))->status; }
  // Declared before opened_ because members are destroyed in reverse order: the store goes before
  // the folder it lives in.
  testing::TempFolder tmp_;
  OpenedStore opened_;
};

// Each case breaks one rule of a good input, except the first, which breaks two to show which one
// is reported.
TEST_F(OutboxTest, InputChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(OutboxInput&)> change;
    const char* code;
    std::string message;
  };
  const Case cases[] = {
      {"empty id and bad payload: the id is reported",
       [](OutboxInput& i) { i.command_id = ""; i.payload = Json::array(); }, "INVALID_INPUT",
       "invalid input: command_id must be 1..=128 bytes"},
      {"129-byte id", [](OutboxInput& i) { i.command_id = std::string(129, 'c'); }, "INVALID_INPUT",
       "invalid input: command_id must be 1..=128 bytes"},
      {"65 Arabic letters", [](OutboxInput& i) {
         // U+0628 takes two bytes in UTF-8, so 65 letters are 130 bytes: the limit of 128 counts
         // bytes, not characters.
         i.command_id.clear();
         for (int k = 0; k < 65; ++k) i.command_id += "\u0628";
       }, "INVALID_INPUT", "invalid input: command_id must be 1..=128 bytes"},
      {"tab in the type", [](OutboxInput& i) { i.command_type = "a\tb"; }, "INVALID_INPUT",
       "invalid input: command_type contains control characters"},
      {"U+0085 in the type", [](OutboxInput& i) { i.command_type = "a\u0085"; }, "INVALID_INPUT",
       "invalid input: command_type contains control characters"},
      {"empty occurred_at", [](OutboxInput& i) { i.occurred_at = ""; }, "INVALID_INPUT",
       "invalid input: occurred_at must be 1..=128 bytes"},
      {"empty aggregate", [](OutboxInput& i) { i.aggregate_id = ""; }, "INVALID_INPUT",
       "invalid input: aggregate_id must be 1..=128 bytes"},
      {"negative schema", [](OutboxInput& i) { i.schema_version = -1; }, "INVALID_INPUT",
       "invalid input: schema_version must be >= 0"},
      {"payload array", [](OutboxInput& i) { i.payload = Json::array(); }, "INVALID_INPUT",
       "invalid input: payload must be an object"},
      {"other branch", [](OutboxInput& i) { i.branch_id = "Branch-1"; }, "BRANCH_MISMATCH",
       "branch Branch-1 does not match the activated branch"},
      {"other device", [](OutboxInput& i) { i.device_id = "d2"; }, "DEVICE_MISMATCH",
       "device d2 does not match the activated device"},
      {"wire bytes", [](OutboxInput& i) { i.wire_bytes = 524289; }, "INVALID_INPUT",
       "invalid input: wire_bytes is implausibly large"},
  };
  for (const auto& c : cases) {
    // Starts from a new good input each time, so that changes do not pile up across cases.
    OutboxInput in = input("c-1");
    c.change(in);
    auto r = validate_outbox_input(in, store());
    ASSERT_FALSE(r) << c.what;
    EXPECT_STREQ(core_error_code(r.error()), c.code) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
  }
  OutboxInput ok = input("c-1");
  // The accepted edges next to the refused values above: 128 bytes against 129, schema 0 against
  // -1, 524288 wire bytes against 524289.
  ok.command_id = std::string(128, 'c');
  // U+00A0 is a no-break space, not a control character, unlike the refused U+0085.
  ok.command_type = "a\u00a0b";
  ok.schema_version = 0;
  ok.wire_bytes = 524288;
  auto text = validate_outbox_input(ok, store());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, R"({"order_id":"O1","qty":2})");
}

TEST_F(OutboxTest, AnInputWhosePushCannotFitAloneIsRefusedAndNothingStored) {
  // The push body of one entry wraps its payload in the envelope; size the payload so that the
  // body is exactly the proxy's limit, then one byte more.
  OutboxInput in = input("big-1");
  in.payload = Json::object({{"blob", ""}});
  // The body size with an empty blob. Each 'x' needs no escaping and adds exactly one byte, so a
  // blob of limit - overhead fills the body to the limit.
  const size_t overhead = single_push_body_bytes(in, dump_compact(in.payload).size());
  in.payload["blob"] = std::string(kMaxPushBodyBytes - overhead, 'x');
  // The same body written out in full, as the synchronisation worker sends it.
  const Json body = {{"device_id", in.device_id},
                     {"operations", Json::array({Json{{"command_id", in.command_id},
                                                      {"command_type", in.command_type},
                                                      {"schema_version", in.schema_version},
                                                      {"aggregate_id", nullptr},
                                                      {"occurred_at", in.occurred_at},
                                                      {"payload", in.payload}}})}};
  // Measures a body written out in full, so the shortcut in single_push_body_bytes is compared
  // with real text and not just with itself.
  EXPECT_EQ(dump_compact(body).size(), kMaxPushBodyBytes);
  EXPECT_EQ(single_push_body_bytes(in, dump_compact(in.payload).size()), kMaxPushBodyBytes);
  EXPECT_TRUE(validate_outbox_input(in, store()));

  OutboxInput over = in;
  // As long as "big-1", so the overhead measured above still holds and the extra 'x' alone crosses
  // the limit.
  over.command_id = "big-2";
  over.payload["blob"] = std::string(kMaxPushBodyBytes - overhead + 1, 'x');
  // The good input comes first: the zero count below shows that it was not stored either.
  auto r = outbox_enqueue_batch(store(), {input("small"), over}, 5000);
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "PAYLOAD_TOO_LARGE");
  // The size reported is that of the whole push body, one byte over, not that of the payload.
  EXPECT_EQ(r.error().message(), "payload of 65537 bytes exceeds the limit of 65536 bytes");
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM outbox"), 0);

  // The payload's own limit still speaks for payloads above it.
  over.payload["blob"] = std::string(kMaxOutboxPayloadBytes, 'x');
  // {"blob":""} is 11 bytes, and 262144 + 11 = 262155. The payload check comes before the push
  // check, so its limit is the one named.
  EXPECT_EQ(validate_outbox_input(over, store()).error().message(),
            "payload of 262155 bytes exceeds the limit of 262144 bytes");
}

TEST_F(OutboxTest, SequenceNumbersFollowTheClockAndNeverGoBack) {
  const int64_t t = 1'700'000'000'000;
  auto first = enqueue({input("a"), input("b")}, t);
  ASSERT_EQ(first.size(), 2u);
  // Nothing was numbered before, so max(0 + 1, t) gives t, and the second entry gets max(t + 1,
  // t).
  EXPECT_EQ(first[0].seq, t);
  EXPECT_EQ(first[1].seq, t + 1);
  EXPECT_EQ(*read_meta_integer(db(), kMetaLastSeq), t + 1);
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), t);
  auto later = enqueue({input("c")}, t - 5000);  // the clock was set back
  // The last number was t + 1, so max(t + 2, t - 5000) keeps the sequence rising although the
  // clock fell.
  EXPECT_EQ(later[0].seq, t + 2);
  EXPECT_EQ(later[0].status, St::Pending);
  EXPECT_EQ(later[0].attempts, 0);
  // The high-water mark is not lowered by an earlier time.
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), t);
}

TEST_F(OutboxTest, AKnownCommandIdAnswersTheStoredEntryUnchanged) {
  enqueue({input("a")}, 5000);
  OutboxPatch accepted;
  accepted.status = St::Accepted;
  // Settled first, so the repeated enqueue below can show that the stored status is answered, not
  // a new pending one.
  ASSERT_TRUE(outbox_update(store(), "a", accepted));
  OutboxInput changed = input("a");
  changed.payload = Json::object({{"other", true}});
  // Covers a stored id with another payload, a new id, and that new id once more in the same
  // batch.
  auto again = enqueue({changed, input("n"), input("n")}, 6000);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].status, St::Accepted);
  EXPECT_EQ(again[0].seq, 5000);
  EXPECT_EQ(again[0].payload, input("a").payload);
  // max(5000 + 1, 6000) gives 6000; the known "a" before it used up no number.
  EXPECT_EQ(again[1].seq, 6000);
  EXPECT_EQ(again[2].seq, 6000);  // repeated in one batch: the entry the first one inserted
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM outbox"), 2);

  // A batch of known ids takes no number, so the last one stays 6000 although the clock says 9000.
  auto only_known = enqueue({input("a")}, 9000);
  EXPECT_EQ(*read_meta_integer(db(), kMetaLastSeq), 6000);
  // An empty batch still commits, and with it the raised clock mark.
  auto empty = enqueue({}, 10'000);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), 10'000);
}

TEST_F(OutboxTest, AFailingBatchStoresNothingAndKeepsTheCounters) {
  enqueue({input("a")}, 5000);
  // The trigger lets "b" in and aborts on "c", so the failure comes after a successful insert that
  // has to be undone. Being TEMP, it belongs to this connection alone.
  must_exec(db(), "CREATE TEMP TRIGGER fail_c BEFORE INSERT ON outbox WHEN NEW.command_id = 'c' "
                  "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  auto r = outbox_enqueue_batch(store(), {input("b"), input("c")}, 9000);
  ASSERT_FALSE(r);
  // Only "a" from the first batch is left: the insert of "b" was rolled back.
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM outbox"), 1);
  EXPECT_EQ(*read_meta_integer(db(), kMetaLastSeq), 5000);
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), 5000);
  // Autocommit is 1 only outside a transaction, so the failed batch left none open.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);

  // Meta values are JSON text: '"x"' parses, but as a string, and must be refused instead of
  // counting as 0, which would restart the numbering.
  must_exec(db(), "UPDATE meta SET value = '\"x\"' WHERE key = 'outbox:last_seq'");
  auto damaged = outbox_enqueue_batch(store(), {input("d")}, 9000);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().message(), "stored data is invalid: meta outbox:last_seq is not an integer");
  // The largest int64_t: no next number exists, so a new entry is refused.
  must_exec(db(), "UPDATE meta SET value = '9223372036854775807' WHERE key = 'outbox:last_seq'");
  EXPECT_EQ(outbox_enqueue_batch(store(), {input("d")}, 9000).error().message(),
            "invalid input: outbox seq overflow");
}

TEST_F(OutboxTest, ClaimBoundsByCountAndBytesAndBlocksOnUnsettledEntries) {
  enqueue({input("p1"), input("p2"), input("p3")}, 1000);
  struct Case {
    uint64_t max_items, max_bytes;
    size_t claimed;
  };
  // Each entry costs 101 bytes. A count of 0 takes none, 0 bytes still takes the first, 202 bytes
  // take exactly two, 201 only one, and with ample bytes the count of 2 decides.
  for (const Case c : {Case{0, 1000, 0}, Case{5, 0, 1}, Case{5, 202, 2}, Case{5, 201, 1}, Case{2, 10'000, 2}}) {
    // The round before left entries syncing, which would block this claim.
    must_exec(db(), "UPDATE outbox SET status = 'pending'");
    auto r = outbox_claim(store(), testing::kBranch, c.max_items, c.max_bytes, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), c.claimed) << c.max_items << "/" << c.max_bytes;
    // The file agrees with the answer: exactly the claimed entries were marked.
    EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM outbox WHERE status = 'syncing'"),
              static_cast<int64_t>(c.claimed));
  }
  // The rounds above raised attempts too, so the counter is cleared before the value 1 is
  // expected.
  must_exec(db(), "UPDATE outbox SET status = 'pending', attempts = 0");
  auto claimed = outbox_claim(store(), testing::kBranch, 1, 10'000, 3000);
  ASSERT_EQ(claimed->size(), 1u);
  EXPECT_EQ((*claimed)[0].command_id, "p1");
  EXPECT_EQ((*claimed)[0].status, St::Syncing);
  EXPECT_EQ((*claimed)[0].attempts, 1);
  EXPECT_EQ((*claimed)[0].claimed_at, 3000);
  // p1 syncing blocks the branch.
  EXPECT_TRUE(outbox_claim(store(), testing::kBranch, 50, 49152, 4000)->empty());
  // The blocked claim took nothing but still raised the mark from 3000.
  EXPECT_EQ(*read_meta_integer(db(), kMetaClockHighWater), 4000);
  // Back to pending: claimed_at stays until the next claim; settled entries are passed over.
  OutboxPatch back;
  back.status = St::Pending;
  ASSERT_TRUE(outbox_update(store(), "p1", back));
  EXPECT_EQ((*select_outbox_item(db(), "p1"))->claimed_at, 3000);
  must_exec(db(), "UPDATE outbox SET status = 'accepted' WHERE command_id = 'p2'");
  // p1 is pending again, p2 is settled and passed over, p3 follows. The second claim of p1 brings
  // its attempts to 2.
  auto next = outbox_claim(store(), testing::kBranch, 50, 49152, 5000);
  ASSERT_EQ(next->size(), 2u);
  EXPECT_EQ((*next)[0].attempts, 2);
  EXPECT_EQ((*next)[1].command_id, "p3");
  // An unknown entry of another branch does not block this one.
  must_exec(db(), "UPDATE outbox SET status = 'pending'");
  // Written with plain SQL because enqueue would refuse a branch other than the activated one.
  must_exec(db(), "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, "
                  "occurred_at, payload, wire_bytes, status, seq) VALUES ('x', 'other', 'd', 't', 1, "
                  "'o', '{}', 1, 'unknown', 1)");
  // p1, p2 and p3 are all claimed: the blocking query looks at one branch only.
  EXPECT_EQ(outbox_claim(store(), testing::kBranch, 50, 49152, 6000)->size(), 3u);
  EXPECT_STREQ(core_error_code(outbox_claim(store(), "other", 1, 1, 1).error()), "BRANCH_MISMATCH");
}

TEST_F(OutboxTest, AnEntryReopenedBelowEarlierClaimsIsClaimedAgain) {
  // Entries settle out of order and reopen behind newer ones; the claim still starts at the
  // oldest pending entry.
  enqueue({input("a"), input("b"), input("c")}, 1000);
  OutboxPatch accepted;
  accepted.status = St::Accepted;
  for (const char* id : {"a", "b"}) {
    // A claim of one entry at a time: "b" can be claimed only because "a" has been settled and no
    // longer blocks.
    ASSERT_EQ((*outbox_claim(store(), testing::kBranch, 1, 10'000, 2000))[0].command_id, id);
    ASSERT_TRUE(outbox_update(store(), id, accepted));
  }
  OutboxPatch unknown;
  unknown.status = St::Unknown;
  // A settled entry may go back to unknown, since update applies no status rules; that alone
  // blocks the branch again.
  ASSERT_TRUE(outbox_update(store(), "a", unknown));
  EXPECT_TRUE(outbox_claim(store(), testing::kBranch, 5, 10'000, 3000)->empty());  // blocked by a
  OutboxPatch pending;
  pending.status = St::Pending;
  ASSERT_TRUE(outbox_update(store(), "a", pending));
  auto again = outbox_claim(store(), testing::kBranch, 5, 10'000, 4000);
  // "a" comes back ahead of "c", which was never claimed; "b" between them stays accepted and is
  // skipped.
  ASSERT_EQ(again->size(), 2u);
  EXPECT_EQ((*again)[0].command_id, "a");
  EXPECT_EQ((*again)[1].command_id, "c");
  // Everything settled, then a new batch: it is claimed from where the queue ends.
  for (const char* id : {"a", "c"}) ASSERT_TRUE(outbox_update(store(), id, accepted));
  EXPECT_TRUE(outbox_claim(store(), testing::kBranch, 5, 10'000, 5000)->empty());
  // The clock reads 900, but the last number is 1002, so "d" gets 1003 and still queues behind the
  // settled entries.
  enqueue({input("d")}, 900);
  EXPECT_EQ((*outbox_claim(store(), testing::kBranch, 5, 10'000, 6000))[0].command_id, "d");
}

TEST_F(OutboxTest, UpdateAppliesOnlyThePresentMembers) {
  enqueue({input("a")}, 1000);
  OutboxPatch set;
  set.status = St::Rejected;
  set.attempts = 4;
  // The flag is present, the text is the value; {true, std::nullopt} further down clears the
  // column.
  set.last_error = {true, "boom"};
  set.result_code = {true, "E1"};
  set.resolution = {true, SyncResolution::Discarded};
  ASSERT_TRUE(outbox_update(store(), "a", set));
  auto item = *select_outbox_item(db(), "a");
  EXPECT_EQ(item->status, St::Rejected);
  EXPECT_EQ(item->attempts, 4);
  EXPECT_EQ(item->last_error, "boom");
  EXPECT_EQ(item->resolution, SyncResolution::Discarded);

  OutboxPatch keep;  // status alone keeps the error text
  keep.status = St::Pending;
  ASSERT_TRUE(outbox_update(store(), "a", keep));
  EXPECT_EQ((*select_outbox_item(db(), "a"))->last_error, "boom");
  // Clears two of the three nullable columns; result_code is absent from the patch and must keep
  // "E1".
  OutboxPatch clear;
  clear.last_error = {true, std::nullopt};
  clear.resolution = {true, std::nullopt};
  ASSERT_TRUE(outbox_update(store(), "a", clear));
  item = *select_outbox_item(db(), "a");
  EXPECT_EQ(item->last_error, std::nullopt);
  EXPECT_EQ(item->resolution, std::nullopt);
  EXPECT_EQ(item->result_code, "E1");

  OutboxPatch negative;
  negative.attempts = -1;
  EXPECT_EQ(outbox_update(store(), "a", negative).error().message(), "invalid input: attempts must be >= 0");
  // An empty patch succeeds without running a statement.
  EXPECT_TRUE(outbox_update(store(), "a", OutboxPatch{}));
  // An id that is not stored is no error either: the UPDATE simply matches no row.
  EXPECT_TRUE(outbox_update(store(), "missing", set));
}

TEST(OutboxPatchReader, AbsentNullAndValueAreThreeStates) {
  // One member of each kind: last_error is null and so present without a value, resolution and
  // attempts have values, status and result_code are absent.
  auto p = read_outbox_patch(Json::parse(R"({"last_error":null,"resolution":"kept","attempts":2})"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_FALSE(p->status);
  EXPECT_EQ(p->attempts, 2);
  EXPECT_TRUE(p->last_error.present);
  EXPECT_FALSE(p->last_error.value);
  EXPECT_FALSE(p->result_code.present);
  EXPECT_EQ(p->resolution.value, SyncResolution::Kept);
  // In array form the first position is status; the positions missing from the end are absent.
  auto arr = read_outbox_patch(Json::parse(R"(["accepted"])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->status, St::Accepted);
  EXPECT_FALSE(arr->attempts);
  // An enum value may also be written as an object with its name as the key and null inside.
  auto obj_form = read_outbox_patch(Json::parse(R"({"status":{"conflict":null}})"));
  EXPECT_EQ(obj_form->status, St::Conflict);
  // Refused are null where clearing is not allowed, an unknown key, a name in the wrong case, a
  // fraction, and six positions for five members.
  for (const char* bad : {R"({"status":null})", R"({"attempts":null})", R"({"seq":5})",
                          R"({"status":"Pending"})", R"({"attempts":1.5})", "[1,2,3,4,5,6]"}) {
    EXPECT_FALSE(read_outbox_patch(Json::parse(bad))) << bad;
  }
  // The refusal must name the offending key, so the sender can find it.
  EXPECT_NE(read_outbox_patch(Json::parse(R"({"seq":5})")).error().find("seq"), std::string::npos);
}

TEST_F(OutboxTest, ItemsAreWrittenWithEveryKeyAndDamagedRowsFailTheRead) {
  enqueue({input("a")}, 1000);
  const Json j = outbox_item_to_json(*(*select_outbox_item(db(), "a")));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Fixes both the set and the order of the keys. wire_bytes is missing on purpose, as it stays
  // inside the store.
  EXPECT_EQ(keys, (std::vector<std::string>{"command_id", "command_type", "schema_version", "branch_id",
                                            "device_id", "aggregate_id", "occurred_at", "payload", "status",
                                            "attempts", "last_error", "result_code", "seq", "claimed_at",
                                            "resolution"}));
  EXPECT_TRUE(j["claimed_at"].is_null());
  EXPECT_EQ(optional_outbox_item_to_json(std::nullopt), Json(nullptr));

  enqueue({input("b")}, 2000);
  // Lets the test write values that the table's own constraints would reject, to reach the checks
  // made on reading.
  must_exec(db(), "PRAGMA ignore_check_constraints = 1");
  for (const auto& [set, message] : std::vector<std::pair<std::string, std::string>>{
           {"status = 'lost'", "stored data is invalid: outbox status lost"},
           {"resolution = 'maybe'", "stored data is invalid: outbox resolution maybe"},
           {"wire_bytes = -1", "stored data is invalid: negative wire_bytes"}}) {
    // Each damage is made under a savepoint and rolled back, so the next case starts from a good
    // row.
    must_exec(db(), "SAVEPOINT s; UPDATE outbox SET " + set + " WHERE command_id = 'b'");
    // Row "a" is intact, yet the list fails as a whole because of "b".
    auto r = list_outbox_items(db(), std::nullopt);
    ASSERT_FALSE(r) << set;
    EXPECT_EQ(r.error().message(), message);
    must_exec(db(), "ROLLBACK TO s; RELEASE s");
  }
  must_exec(db(), "UPDATE outbox SET payload = '{x' WHERE command_id = 'b'");
  EXPECT_STREQ(core_error_code(select_outbox_item(db(), "b").error()), "STORED_DATA_INVALID");
  // Reading a single entry is not affected by damage in another row.
  EXPECT_TRUE(select_outbox_item(db(), "a"));
}

TEST_F(OutboxTest, ListingOrdersBySeqAndChecksTheBranch) {
  enqueue({input("a"), input("b")}, 1000);
  // The number 5 lies below 1000 and 1001, so "x" must be listed first although it was inserted
  // last.
  must_exec(db(), "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, "
                  "occurred_at, payload, wire_bytes, status, seq) VALUES ('x', 'other', 'd', 't', 1, "
                  "'o', '{}', 1, 'pending', 5)");
  auto all = list_outbox_items_checked(store(), std::nullopt);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].command_id, "x");
  EXPECT_EQ(list_outbox_items_checked(store(), std::string(testing::kBranch))->size(), 2u);
  EXPECT_STREQ(core_error_code(list_outbox_items_checked(store(), std::string("other")).error()),
               "BRANCH_MISMATCH");
  // Reading by id makes no branch check.
  EXPECT_EQ((*select_outbox_item(db(), "x"))->branch_id, "other");
  // The star unwraps the result, so this tests the optional inside: an unknown id is a successful
  // read that found nothing.
  EXPECT_FALSE(*select_outbox_item(db(), "nope"));
  // The count spans branches: "a", "b" and the foreign "x".
  EXPECT_EQ(*count_outbox_by_status(db()), (StatusCounts{{"pending", 3}}));
}

}  // namespace
}  // namespace morvat
