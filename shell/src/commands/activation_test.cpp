/*
 * Runs activation_set and activation_clear through the command fixture and compares the answer
 * with what is left behind: activation.json, the open store and the session. Most cases activate a
 * device first, change one condition, then call again, so a refusal can be seen to leave things as
 * they were. Outbox rows are inserted straight into the open store, because no back end takes
 * part. A reload builds the state from the files again, and the API client has to be attached anew
 * after it.
 */
#include "commands/activation.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "commands/command_fixture.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "http/api_client.hpp"

namespace morvat {
namespace {

using testing_support::CommandFixture;
using testing_support::read_text;
using testing_support::write_text;
namespace fs = std::filesystem;

// The upper-case letters are deliberate input: the record keeps them as received, while the
// store's file name uses the lower-case form.
constexpr const char* kDeviceA = "6F1C2A34-0000-4000-8000-00000000000A";
constexpr const char* kDeviceB = "6f1c2a34-0000-4000-8000-00000000000b";

// Each request fails to connect, so a command that succeeds here did so without the back end. That
// includes activation_clear, which still has to delete the session.
class NoNetwork : public HttpTransport {
 public:
  Status<TransportError> perform(const HttpRequest&, ResponseSink&) override {
    return err(TransportError{TransportFailure::CouldNotConnect, ""});
  }
};

// Nothing is kept: loading finds no session and saving is dropped. A delete succeeds and is
// counted even with nothing stored, so the counter shows calls, not removed sessions.
class CountingSession : public SessionStore {
 public:
  int deletes = 0;
  Result<std::optional<std::string>, std::string> load_session() override { return std::optional<std::string>{}; }
  Status<std::string> save_session(const std::string&) override { return Unit{}; }
  Status<std::string> delete_session() override {
    ++deletes;
    return Unit{};
  }
  std::string store_name() const override { return "memory"; }
};

std::string record(const std::string& device, const std::string& branch = "branch-1",
                   const std::string& label = "Till 1") {
  Json r = Json::object();
  r["tenant_id"] = nullptr;
  r["branch_id"] = branch;
  r["branch_code"] = "m0rvat2d3x";
  r["device_id"] = device;
  r["device_kind"] = "primary";
  r["label"] = label;
  return dump_compact(r);
}
// rec is pasted in as raw JSON, not as a quoted string, so it must already be valid JSON text.
std::string args(const std::string& rec) { return R"({"activation":)" + rec + "}"; }

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override { attach_api(); }
  // Passes the same session object each time, so the delete count carries on across a reload.
  void attach_api() {
    f.state.api = std::make_shared<ApiClient>(ApiClientConfig{"https://api.example.com", "https://web.example.com", "1.2.3"},
                                              std::make_shared<NoNetwork>(), session, f.clock);
  }
  void reload() {
    f.reload();
    attach_api();
  }
  // A refusal is recorded as a test failure but the test runs on; text that is not JSON comes back
  // as a null value.
  Json ok(const std::string& name, const std::string& json = "null") {
    auto a = f.call(name, json);
    EXPECT_TRUE(a.ok) << a.text;
    auto j = parse_json_strict(a.text);
    return j ? *j : Json();
  }
  // An answer that is not JSON becomes an empty object, so code and message turn out empty and the
  // caller's comparison fails.
  IpcError refused(const std::string& name, const std::string& json = "null") {
    auto a = f.call(name, json);
    EXPECT_FALSE(a.ok) << a.text;
    auto parsed = parse_json_strict(a.text);
    Json j = parsed ? *parsed : Json::object();
    return IpcError{j.value("code", ""), j.value("message", "")};
  }
  // Polls without waiting, and a wake that is seen is used up. Tests therefore call it once after
  // activating, so that a later check speaks only for the later command.
  bool woken() { return f.state.core->print_wake.wait_for(std::chrono::milliseconds(0)); }
  // Empty when no store is open. The id is lower-cased so that a comparison does not depend on the
  // letter case it was activated with.
  std::string open_device() {
    auto slot = f.state.core->lock_store();
    return slot->store ? lowercase_ascii_text(slot->store->device_id()) : "";
  }
  // Needs an open store, since the slot's store is used unchecked. The sequence number is padded
  // to the id's last twelve digits: 7 gives eleven zeros and a 7. The counter is static, so ids
  // stay unique across the tests of one process.
  void add_outbox(const std::string& status) {
    auto slot = f.state.core->lock_store();
    static int seq = 0;
    ++seq;
    const std::string sql =
        "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, occurred_at,"
        " payload, wire_bytes, status, seq) VALUES ('00000000-0000-4000-8000-" +
        std::string(12 - std::to_string(seq).size(), '0') + std::to_string(seq) +
        "', 'branch-1', 'd', 'order.create_draft', 1, '2026-01-01T00:00:00Z', '{}', 2, '" + status + "', " +
        std::to_string(seq) + ")";
    ASSERT_EQ(sqlite3_exec(slot->store->db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  fs::path activation_file() { return f.app.paths().root / "activation.json"; }

  CommandFixture f;
  std::shared_ptr<CountingSession> session = std::make_shared<CountingSession>();
};

TEST_F(ActivationTest, AFreshDeviceIsActivatedWithItsOwnStore) {
  // A value other than zero, so that the check below proves activation resets it.
  f.state.core->last_backup_at = 12345;
  Json state = ok("activation_set", args(record(kDeviceA)));
  EXPECT_EQ(state["database"], Json::parse(R"({"status":"ok"})"));
  EXPECT_EQ(state["activation"]["device_id"], kDeviceA);  // kept as received
  EXPECT_TRUE(fs::exists(f.app.paths().data / "pos-6f1c2a34-0000-4000-8000-00000000000a.sqlite3"));
  EXPECT_NE(read_text(activation_file()).find(kDeviceA), std::string::npos);
  EXPECT_EQ(f.state.core->last_backup_at.load(), 0);
  EXPECT_TRUE(woken());
}

// Covers a bad value, an unknown extra field and a missing record. The last two are refused while
// the arguments are read, hence the message prefix with the command's name. Searching backwards
// from position 0 can match only at the start, so a result of 0 means "begins with".
TEST_F(ActivationTest, RefusedArgumentsChangeNothing) {
  EXPECT_EQ(refused("activation_set", args(record(kDeviceA, "branch-1", std::string(201, 'x')))),
            (IpcError{"INVALID_INPUT", "invalid input: label is invalid"}));
  EXPECT_EQ(refused("activation_set", R"({"activation":)" + record(kDeviceA) + R"(,"x":1})").message.rfind("activation_set: ", 0), 0u);
  EXPECT_EQ(refused("activation_set", "{}").message.rfind("activation_set: ", 0), 0u);
  EXPECT_FALSE(fs::exists(activation_file()));
  EXPECT_FALSE(woken());
}

TEST_F(ActivationTest, PendingWorkBlocksASwitchButNotARefreshOfTheSameDevice) {
  ok("activation_set", args(record(kDeviceA)));
  (void)woken();
  add_outbox("pending");
  // Same device in another letter case, same branch: a refresh without an outbox check.
  Json state = ok("activation_set", args(record("6f1c2a34-0000-4000-8000-00000000000a", "branch-1", "Till 9")));
  EXPECT_EQ(state["activation"]["label"], "Till 9");
  EXPECT_TRUE(woken());
  EXPECT_EQ(open_device(), "6f1c2a34-0000-4000-8000-00000000000a");
  // Taken after the refresh, so the comparison below also proves that the new label survives the
  // refused calls.
  const std::string file = read_text(activation_file());

  const IpcError unsettled{"OUTBOX_NOT_SETTLED", "the outbox still has unsent or unresolved commands"};
  EXPECT_EQ(refused("activation_set", args(record(kDeviceB))), unsettled);
  // The same device on another branch counts as a switch, so the outbox check applies again.
  EXPECT_EQ(refused("activation_set", args(record(kDeviceA, "branch-2"))), unsettled);
  EXPECT_EQ(refused("activation_clear"), unsettled);
  EXPECT_FALSE(open_device().empty());  // the old store stays in use
  EXPECT_EQ(read_text(activation_file()), file);
  EXPECT_EQ(session->deletes, 0);
}

// Both statuses mean the back end has answered, so neither row holds back the switch.
TEST_F(ActivationTest, SettledWorkAllowsTheSwitch) {
  ok("activation_set", args(record(kDeviceA)));
  add_outbox("accepted");
  add_outbox("rejected");
  Json state = ok("activation_set", args(record(kDeviceB)));
  EXPECT_EQ(state["activation"]["device_id"], kDeviceB);
  EXPECT_EQ(open_device(), "6f1c2a34-0000-4000-8000-00000000000b");
}

// activation.json is written (or deleted) before the store is closed: when that fails, the
// terminal keeps the store it had, open and healthy.
TEST_F(ActivationTest, AFileThatCannotBeWrittenOrDeletedLeavesTheOpenStoreInUse) {
  ok("activation_set", args(record(kDeviceA)));
  fs::remove(activation_file());
  fs::create_directory(activation_file());  // a folder in the way: neither replaced nor removed
  // An empty folder could be deleted by a plain remove; the file inside makes the deletion fail
  // too.
  write_text(activation_file() / "keep", "x");

  IpcError e = refused("activation_set", args(record(kDeviceB)));
  EXPECT_EQ(e.code, "IO_ERROR");
  EXPECT_EQ(open_device(), "6f1c2a34-0000-4000-8000-00000000000a");
  EXPECT_EQ(ok("app_state")["database"], Json::parse(R"({"status":"ok"})"));

  e = refused("activation_clear");
  EXPECT_EQ(e.code, "IO_ERROR");
  EXPECT_EQ(open_device(), "6f1c2a34-0000-4000-8000-00000000000a");
  // The record in memory must survive as well, not only the open store.
  Json state = ok("app_state");
  EXPECT_EQ(state["activation"]["device_id"], kDeviceA);
  EXPECT_EQ(state["database"], Json::parse(R"({"status":"ok"})"));
}

TEST_F(ActivationTest, ClearingForgetsTheDeviceAndTheSession) {
  ok("activation_set", args(record(kDeviceA)));
  (void)woken();
  Json state = ok("activation_clear");
  EXPECT_TRUE(state["activation"].is_null());
  EXPECT_EQ(state["database"], Json::parse(R"({"status":"none"})"));
  EXPECT_FALSE(fs::exists(activation_file()));
  // Unpairing leaves the device's store file on disk.
  EXPECT_TRUE(fs::exists(f.app.paths().data / "pos-6f1c2a34-0000-4000-8000-00000000000a.sqlite3"));
  EXPECT_EQ(session->deletes, 1);
  // Not activated, and twice in a row: still fine.
  ok("activation_clear");
  // The session is deleted even when no device was paired, so the second call counts too.
  EXPECT_EQ(session->deletes, 2);
  EXPECT_FALSE(woken());  // clearing never wakes the print worker
}

TEST_F(ActivationTest, ADamagedActivationRefusesBothAndNothingChanges) {
  write_text(activation_file(), "{not json");
  // The damage is noticed when the state is loaded, so the file has to be written first.
  reload();
  IpcError e = refused("activation_set", args(record(kDeviceA)));
  EXPECT_EQ(e.code, "ACTIVATION_DAMAGED");
  EXPECT_EQ(e.message.rfind("activation.json: ", 0), 0u);
  EXPECT_EQ(refused("activation_clear").code, "ACTIVATION_DAMAGED");
  EXPECT_EQ(read_text(activation_file()), "{not json");
  EXPECT_EQ(session->deletes, 0);
}

TEST_F(ActivationTest, AStoreThatFailedToOpenIsCountedFromItsFile) {
  write_text(activation_file(), record(kDeviceA));
  // These bytes are no SQLite database, so opening the store fails, and so does the read-only
  // count. An outbox that cannot be counted must block both commands instead of passing as
  // settled.
  write_text(f.app.paths().data / "pos-6f1c2a34-0000-4000-8000-00000000000a.sqlite3", std::string(4096, 'z'));
  reload();
  EXPECT_EQ(refused("activation_clear").code, "STORE_CORRUPT");
  EXPECT_EQ(refused("activation_set", args(record(kDeviceB))).code, "STORE_CORRUPT");

  // Without the file there is nothing to lose: both proceed.
  fs::remove(f.app.paths().data / "pos-6f1c2a34-0000-4000-8000-00000000000a.sqlite3");
  Json state = ok("activation_set", args(record(kDeviceB)));
  EXPECT_EQ(state["database"], Json::parse(R"({"status":"ok"})"));
}

}  // namespace
}  // namespace morvat
