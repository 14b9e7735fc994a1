// The diagnostics snapshot: its members, the store section, the other device stores of the data
// folder, the integrity check of a damaged store and the log tail.
#include "commands/diagnostics_snapshot.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "core/store/open_store.hpp"
#include "core/store/schema.hpp"
#include "state/store_open.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;
using testing_support::read_text;
using testing_support::write_text;

// The id of the store that activate opens. The other stores in these tests use different ids, so
// this one must not turn up in other_databases.
constexpr const char* kDevice = "6f1c2a9e-3b4d-4c5e-8f7a-1b2c3d4e5f60";

// Keeps the object's own order, so comparing the result with a vector checks the order of the
// members as well as their names.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

ActivationRecord till_record() {
  ActivationRecord a;
  a.branch_id = "branch-1";
  a.branch_code = "main-st";
  a.device_id = kDevice;
  a.label = "Till 1";
  return a;
}

// Returns void because ASSERT_EQ needs it. A failed assertion ends only this helper; the test that
// called it goes on.
void must_exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
}

// Outbox rows with the given statuses.
void add_outbox_rows(sqlite3* db, const std::vector<std::string>& statuses) {
  // Numbering restarts at 1 on each call, giving c1, c2 and so on, so call this once per store.
  int seq = 0;
  for (const auto& status : statuses) {
    ++seq;
    must_exec(db,
              "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, "
              "occurred_at, payload, wire_bytes, status, seq) VALUES ('c" + std::to_string(seq) +
                  "', 'branch-1', 'd', 't', 1, 'o', '{}', 1, '" + status + "', " + std::to_string(seq) + ")");
  }
}

class DiagnosticsSnapshotTest : public ::testing::Test {
 protected:
  // open_device_store returns something only on failure, hence ASSERT_FALSE. The slot's lock is
  // released at the end of the function; collect takes the same lock, so a test must not hold a
  // slot while it collects.
  void activate(ShellCore& core, const AppPaths& where) {
    auto slot = core.lock_store();
    ASSERT_FALSE(open_device_store(where, *slot, till_record(), 1000));
    ASSERT_TRUE(slot->store);
  }
  Json collect(ShellCore& core, DiagnosticsInputs inputs = {}) {
    // A default Json is null, while the command passes a list or an error object; an empty list
    // stands for no printers.
    if (inputs.printers.is_null()) inputs.printers = Json::array();
    // A fixed time, so the test can check that generated_at is passed through unchanged.
    return collect_diagnostics(core, std::move(inputs), 1234);
  }
  // A shell core on other folders, with the device store opened from the fixture's data folder.
  std::shared_ptr<ShellCore> core_with_data_folder(const fs::path& data) {
    AppPaths paths = fx_.app.paths();
    paths.data = data;
    auto core = std::make_shared<ShellCore>(paths, fx_.state.core->config, Settings{}, true, fx_.clock);
    // Opens the store from the fixture's folder and not from `data`. The store is therefore
    // healthy while the listing of the core's data folder can be made to fail by itself.
    activate(*core, fx_.app.paths());
    return core;
  }
  CommandFixture fx_;
};

TEST_F(DiagnosticsSnapshotTest, AnUnactivatedDeviceGivesEveryMemberInOrder) {
  // Set to true so that the busy member cannot pass by holding a default; the session fields below
  // are set for the same reason.
  fx_.state.core->busy.store(true);
  DiagnosticsInputs in;
  in.webview = "102.0.5005.177";
  in.printers = Json::parse(R"([{"name":"Counter","is_default":true,"status":"ready"}])");
  in.session_store = "os_credential_store";
  in.has_session = true;
  Json doc = collect(*fx_.state.core, in);

  EXPECT_EQ(keys(doc), (std::vector<std::string>{
                           "generated_at", "versions", "api_origin", "web_origin", "updates_configured",
                           "activation", "database", "store", "settings", "printing_supported", "printers",
                           "session_store", "has_session", "busy", "free_disk_bytes", "log_tail"}));
  EXPECT_EQ(doc["generated_at"], 1234);
  // Comparing the dumped text also fixes the order of the members.
  EXPECT_EQ(doc["versions"].dump(), R"({"app":"1.2.3","os":")" + os_description() + R"(","webview":"102.0.5005.177"})");
  // A literal, so this expectation holds for an x86-64 build; the line above follows whatever the
  // build says.
  EXPECT_EQ(os_description(), "linux x86_64");
  EXPECT_EQ(doc["api_origin"], "https://api.example.com");
  EXPECT_EQ(doc["updates_configured"], false);
  EXPECT_TRUE(doc["activation"].is_null());
  EXPECT_EQ(doc["database"].dump(), R"({"status":"none"})");
  EXPECT_EQ(doc["store"].dump(), R"({"error":"NOT_ACTIVATED"})");
  EXPECT_EQ(doc["settings"].dump(),
            R"({"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"})");
  EXPECT_EQ(doc["printing_supported"], true);
  EXPECT_EQ(doc["printers"], in.printers);
  EXPECT_EQ(doc["session_store"], "os_credential_store");
  EXPECT_EQ(doc["has_session"], true);
  EXPECT_EQ(doc["busy"], true);
  // A number and not null, because the temporary data folder exists.
  EXPECT_TRUE(doc["free_disk_bytes"].is_number_unsigned());
  EXPECT_EQ(doc["log_tail"], Json::array());

  // No engine: webview is null; a secret member of the printer value is masked.
  DiagnosticsInputs bare;
  // The collector never looks inside the printer value, so a masked token shows that the redaction
  // covers the whole document.
  bare.printers = Json::parse(R"([{"name":"p","token":"printer-token-marker"}])");
  doc = collect(*fx_.state.core, bare);
  EXPECT_TRUE(doc["versions"]["webview"].is_null());
  EXPECT_EQ(doc["printers"][0]["token"], "[REDACTED]");
}

TEST_F(DiagnosticsSnapshotTest, AHealthyStoreGivesItsWholeSection) {
  activate(*fx_.state.core, fx_.app.paths());
  Json doc = collect(*fx_.state.core);
  const Json& store = doc["store"];
  EXPECT_EQ(keys(store), (std::vector<std::string>{"versions", "activation", "schema_version", "integrity",
                                                   "outbox_counts", "print_job_counts", "capacity",
                                                   "other_databases"}));
  EXPECT_EQ(store["versions"], doc["versions"]);
  EXPECT_EQ(store["activation"].dump(), R"({"branch_id":"branch-1","device_id":")" + std::string(kDevice) + R"("})");
  // Taken from the migration list, so adding a migration does not require a change here.
  EXPECT_EQ(store["schema_version"], builtin_migrations().back().version);
  EXPECT_EQ(store["integrity"].dump(), R"({"ok":true,"messages":[]})");
  EXPECT_EQ(store["outbox_counts"], Json::object());
  EXPECT_EQ(store["print_job_counts"], Json::object());
  EXPECT_EQ(keys(store["capacity"]),
            (std::vector<std::string>{"page_size", "page_count", "freelist_count", "db_bytes", "wal_bytes"}));
  // The damage test below also relies on this page size for its file offsets.
  EXPECT_EQ(store["capacity"]["page_size"], 4096);
  EXPECT_GT(store["capacity"]["db_bytes"].get<int64_t>(), 0);
  // The activated store's own file lies in this folder and must be left out.
  EXPECT_EQ(store["other_databases"], Json::array());
  EXPECT_EQ(doc["activation"]["label"], "Till 1");
  EXPECT_EQ(doc["database"].dump(), R"({"status":"ok"})");

  {
    // The braces release the lock before collect needs it.
    auto slot = fx_.state.core->lock_store();
    add_outbox_rows(slot->store->db(), {"pending", "accepted", "pending", "rejected"});
  }
  // The statuses come out sorted, not in the order inserted: pending was added first, yet accepted
  // leads.
  EXPECT_EQ(collect(*fx_.state.core)["store"]["outbox_counts"].dump(), R"({"accepted":1,"pending":2,"rejected":1})");
}

TEST_F(DiagnosticsSnapshotTest, OtherDeviceStoresAreListedInByteOrderAndCountedReadOnly) {
  activate(*fx_.state.core, fx_.app.paths());
  const fs::path data = fx_.app.paths().data;
  // The ids begin with 0 (0x30), B (0x42), c (0x63) and d (0x64), which fixes the places others[0]
  // to others[3] used below.
  const std::string open_id = "0a000000-0000-4000-8000-000000000001";  // kept open: it has a -wal file
  const std::string upper_id = "B0000000-0000-4000-8000-00000000000B";
  const std::string junk_id = "c0000000-0000-4000-8000-00000000000c";
  const std::string bare_id = "d0000000-0000-4000-8000-00000000000d";
  // This connection stays open to the end of the test, so its rows are still in the -wal file when
  // the collector counts them.
  auto open_other = open_store_file(data, "branch-1", open_id, 1000);
  ASSERT_TRUE(open_other);
  add_outbox_rows(open_other->store->db(), {"pending", "pending", "syncing"});
  {
    auto closed = open_store_file(data, "branch-1", upper_id, 1000);
    ASSERT_TRUE(closed);
    // Closed before the rename, so the file is no longer in use; its wal_bytes is then expected to
    // be 0.
    ASSERT_TRUE(close_device_store(std::move(closed->store)));
  }
  // open_store_file names the file with the id lowered; the listing must keep the case it finds.
  fs::rename(data / ("pos-" + std::string("b0000000-0000-4000-8000-00000000000b") + ".sqlite3"),
             data / ("pos-" + upper_id + ".sqlite3"));
  // Two pages' worth of bytes that are not a SQLite file, for the STORE_CORRUPT case.
  write_text(data / ("pos-" + junk_id + ".sqlite3"), std::string(8192, 'j'));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / ("pos-" + bare_id + ".sqlite3")).c_str(), &db), SQLITE_OK);
    // A valid database that has no outbox table: the count fails with STORE_SQLITE, which must
    // stay distinct from a damaged file.
    must_exec(db, "CREATE TABLE x (y)");
    sqlite3_close(db);
  }
  const std::string u = "e0000000-0000-4000-8000-00000000000e";
  // Each name breaks the pattern in one way: the case of the prefix or the extension, an id that
  // is not a UUID, a -wal or -shm suffix, extra parts before the extension, or an id of 35
  // characters. Accepting one of them would make the size check below fail.
  for (const std::string& not_listed :
       {"POS-" + u + ".sqlite3", "pos-" + u + ".SQLITE3", std::string("pos-not-a-uuid-at-all-but-36-chars-long.sqlite3"),
        "pos-" + u + ".sqlite3-wal", "pos-" + u + ".sqlite3-shm", "pos-" + u + ".0000000000001000.manual.sqlite3",
        "pos-" + u.substr(1) + ".sqlite3"}) {
    write_text(data / not_listed, "x");
  }
  // Read before the collection and compared at the end: a count that wrote to the file or
  // checkpointed it would change these bytes.
  const std::string before = read_text(data / ("pos-" + open_id + ".sqlite3-wal"));

  Json others = collect(*fx_.state.core)["store"]["other_databases"];
  ASSERT_EQ(others.size(), 4u) << others.dump(2);
  // Both sizes come from the files themselves, and the counts 2 and 1 can only come from the rows
  // added through the open connection.
  EXPECT_EQ(others[0].dump(), R"({"file":{"file_name":"pos-)" + open_id + R"(.sqlite3","device_id":")" + open_id +
                                  R"(","bytes":)" + std::to_string(fs::file_size(data / ("pos-" + open_id + ".sqlite3"))) +
                                  R"(,"wal_bytes":)" + std::to_string(before.size()) +
                                  R"(},"outbox_counts":{"pending":2,"syncing":1},"error_code":null})");
  EXPECT_GT(before.size(), 0u);
  // The upper-case id shows that the name is reported as found on disk.
  EXPECT_EQ(others[1]["file"]["device_id"], upper_id);
  EXPECT_EQ(others[1]["file"]["wal_bytes"], 0);
  // An empty outbox was counted, so this is {} and not null.
  EXPECT_EQ(others[1]["outbox_counts"], Json::object());
  EXPECT_EQ(others[2]["file"]["device_id"], junk_id);
  EXPECT_EQ(others[2]["file"]["bytes"], 8192);
  EXPECT_TRUE(others[2]["outbox_counts"].is_null());
  EXPECT_EQ(others[2]["error_code"], "STORE_CORRUPT");
  EXPECT_EQ(others[3]["error_code"], "STORE_SQLITE");
  // Only read: the open store's log is as it was.
  EXPECT_EQ(read_text(data / ("pos-" + open_id + ".sqlite3-wal")), before);
}

TEST_F(DiagnosticsSnapshotTest, TheDataFolderListingDecidesTheSectionOrAnEmptyList) {
  const fs::path not_a_folder = fx_.app.root() / "data-is-a-file";
  // Listing a path that is a plain file is an error, unlike a missing folder, which simply has no
  // other stores.
  write_text(not_a_folder, "x");
  struct Case {
    fs::path data;
    std::string store;  // the "store" member, or its other_databases when it has them
  };
  for (const Case& c : {Case{fx_.app.root() / "missing", "[]"}, Case{not_a_folder, R"({"error":"IO_ERROR"})"}}) {
    auto core = core_with_data_folder(c.data);
    Json doc = collect(*core);
    const Json& store = doc["store"];
    // A failed section is compared whole, a successful one only by its list, so one expected
    // string serves both cases.
    EXPECT_EQ((store.contains("error") ? store : store["other_databases"]).dump(), c.store) << c.data;
    // The rest of the document is whole.
    EXPECT_EQ(doc["database"].dump(), R"({"status":"ok"})");
    EXPECT_EQ(doc["activation"]["device_id"], kDevice);
    // The same sixteen members as in the unactivated case: a failed section does not shorten the
    // document.
    EXPECT_EQ(doc.size(), 16u);
    auto slot = core->lock_store();
    // Both rounds open the same store file from the fixture's folder, so the first must close it
    // before the second starts.
    ASSERT_TRUE(close_device_store(std::move(slot->store)));
  }
}

TEST_F(DiagnosticsSnapshotTest, DamagedPagesGiveTheIntegrityMessagesAtMostTwenty) {
  activate(*fx_.state.core, fx_.app.paths());
  {
    auto slot = fx_.state.core->lock_store();
    sqlite3* db = slot->store->db();
    // Far more rows than the message limit, so that the cap of 20 is really reached.
    add_outbox_rows(db, std::vector<std::string>(400, "accepted"));
    // Moves all pages from the log into the main file and empties the log. Otherwise SQLite would
    // go on reading the copies in the log and never see the bytes changed below.
    must_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    // Change the branch in the leaf pages of one index behind SQLite's back: its entries no
    // longer match their rows. Then drop the connection's cached copies of the pages.
    std::vector<int64_t> leaves;
    sqlite3_stmt* st = nullptr;
    // dbstat lists the pages of each table and index, so this picks the index's leaf pages and
    // leaves the table's own pages alone.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'outbox_by_branch_seq' AND pagetype = 'leaf'",
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) leaves.push_back(sqlite3_column_int64(st, 0));
    // Finalised before the file is edited, so that no statement is still reading.
    sqlite3_finalize(st);
    ASSERT_FALSE(leaves.empty());
    // Opened for both reading and writing, which keeps the existing content instead of truncating
    // it.
    std::fstream file(slot->store->path(), std::ios::in | std::ios::out | std::ios::binary);
    for (int64_t page : leaves) {
      std::string bytes(4096, '\0');
      // SQLite numbers pages from 1, so page 3 starts at byte 8192.
      file.seekg((page - 1) * 4096);
      file.read(bytes.data(), 4096);
      // Turns "branch-1" into "branch-9" by changing its last character. The length stays the
      // same, so the page is still well formed and only the values are wrong; the changed text no
      // longer matches, so the search moves on.
      for (size_t at = bytes.find("branch-1"); at != std::string::npos; at = bytes.find("branch-1", at)) bytes[at + 7] = '9';
      file.seekp((page - 1) * 4096);
      file.write(bytes.data(), 4096);
    }
    // Flushes the edits to the file before SQLite reads these pages again.
    file.close();
    sqlite3_db_release_memory(db);
  }
  const Json store = collect(*fx_.state.core)["store"];
  // Damage must arrive as messages inside the section, not as an error code in its place.
  ASSERT_TRUE(store.contains("integrity")) << store.dump();
  EXPECT_EQ(store["integrity"]["ok"], false);
  const Json& messages = store["integrity"]["messages"];
  // All 400 index entries were changed, but the check stops at kIntegrityMessageLimit.
  ASSERT_EQ(messages.size(), 20u) << messages.dump();
  EXPECT_EQ(messages[0], "row 1 missing from index outbox_by_branch_seq");
  // The table's rows were not touched, so the counts after the failed check are still read and
  // right.
  EXPECT_EQ(store["outbox_counts"].dump(), R"({"accepted":400})");
}

TEST(DiagnosticsLogTailTest, LinesAsWrittenLastTwoHundredRedacted) {
  testing_support::TempAppFolder app;
  const fs::path logs = app.paths().logs;
  const fs::path file = logs / "morvat-pos.log";
  EXPECT_TRUE(read_log_tail(logs).empty());  // no file

  std::string text;
  for (int i = 1; i <= 250; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_text(file, text);
  auto tail = read_log_tail(logs);
  ASSERT_EQ(tail.size(), 200u);
  EXPECT_EQ(tail.front(), "line 51");
  EXPECT_EQ(tail.back(), "line 250");

  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"a\n\nb", {"a", "", "b"}},              // an empty line inside, a last line without "\n"
           Case{"a\nb\n", {"a", "b"}},                  // no empty line after the final "\n"
           Case{"a\r\r\n", {"a\r"}},                    // only the "\r" right before "\n" goes
           Case{"ok\n\xff\xfe\n", {}},                  // not UTF-8: nothing
           Case{"", {}},
           Case{R"({"password":"p1","n":1})" "\n", {R"({"password":"[REDACTED]","n":1})"}},
       }) {
    // Every case rewrites the same file, and read_log_tail opens it afresh on each call.
    write_text(file, c.text);
    EXPECT_EQ(read_log_tail(logs), c.lines) << c.text;
  }
}

}  // namespace
}  // namespace morvat
