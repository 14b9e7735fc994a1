// diagnostics_snapshot and diagnostics_export through the dispatcher: the printer value, the
// export file (layout, names that never replace, a missing folder, exports at once), the
// reveal, and secrets that must never reach the file.
#include "commands/diagnostics.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "commands/command_fixture.hpp"
#include "core/http/cookie_jar.hpp"
#include "core/log.hpp"
#include "http/api_client.hpp"
#include "state/store_open.hpp"
#include "testing/log_capture.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;
using testing_support::LogCapture;
using testing_support::read_text;
using testing_support::write_text;

// The session cookie list as the secret store would hand it back.
class StoredSession : public SessionStore {
 public:
  explicit StoredSession(std::string text) : text_(std::move(text)) {}
  Result<std::optional<std::string>, std::string> load_session() override { return std::optional(text_); }
  // Saving and deleting report success but leave text_ alone, so a load after either still gives
  // the text from the constructor.
  Status<std::string> save_session(const std::string&) override { return Unit{}; }
  Status<std::string> delete_session() override { return Unit{}; }
  std::string store_name() const override { return "os_credential_store"; }

 private:
  std::string text_;
};

class DiagnosticsCommandTest : public ::testing::Test {
 protected:
  // The check is an EXPECT because a method that returns a value cannot hold an ASSERT. After a
  // refused call the test goes on with the error object as its value, so the failure shown here is
  // the first to read.
  Json ok(const std::string& name, const std::string& args = "{}") {
    auto a = fx_.call(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.text;
    return parse_json_strict(a.text).value();
  }
  fs::path folder() const { return fx_.app.paths().diagnostics; }
  // Counts whatever stands directly in the folder, temporary files included, which is how the
  // tests find leftovers. The folder must exist, or the iterator throws.
  size_t entries() const {
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder()); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  CommandFixture fx_;
};

TEST_F(DiagnosticsCommandTest, TheSnapshotIgnoresItsArgumentsAndCarriesThePrinterValue) {
  fx_.printers->printers = {{"Counter", true, PrinterStatus::Ready, std::nullopt},
                            {"Kitchen", false, PrinterStatus::Offline, "Back room"}};
  Json first = ok("diagnostics_snapshot", "{}");
  EXPECT_EQ(first.size(), 16u);
  // Comparing the dumped text also fixes the order of the members, and shows that a printer
  // without a label has no "label" member instead of a null one.
  EXPECT_EQ(first["printers"].dump(),
            R"([{"name":"Counter","is_default":true,"status":"ready"},)"
            R"({"name":"Kitchen","is_default":false,"status":"offline","label":"Back room"}])");
  first.erase("free_disk_bytes");  // the only member another program on the machine changes
  // The fixture's clock stands still between the calls, so the time in the snapshot cannot make
  // two of them differ.
  for (const char* args : {"null", R"({"x":1})", "[1,2]"}) {
    Json again = ok("diagnostics_snapshot", args);
    again.erase("free_disk_bytes");
    EXPECT_EQ(again, first) << args;
  }

  fx_.printers->printers.clear();
  EXPECT_EQ(ok("diagnostics_snapshot")["printers"], Json::array());
  // A failed printer query does not fail the command. The list gives way to an object with the
  // error code alone, and the message of the print system is left out.
  fx_.printers->failure = new_print_error(codes::kPrintFailed, "cupsGetDests2: no scheduler");
  EXPECT_EQ(ok("diagnostics_snapshot")["printers"].dump(), R"({"error":"PRINT_FAILED"})");
}

TEST_F(DiagnosticsCommandTest, AnExportIsItsOwnValueInThePrettyLayoutUnderANameThatReplacesNothing) {
  Json answer = ok("diagnostics_export");
  const fs::path first = folder() / "morvat-diagnostics-1000.json";
  // The whole answer is compared, so a second member beside "path" would fail here.
  EXPECT_EQ(answer.dump(), Json({{"path", first.string()}}).dump());
  const std::string text = read_text(first);
  auto value = parse_json_strict(text);
  ASSERT_TRUE(value) << value.error();
  // Parsing the file and printing it again must give the same bytes, which pins indentation,
  // member order and the missing newline at the end without spelling out the text.
  EXPECT_EQ(text, dump_pretty(*value));
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ((*value)["generated_at"], 1000);
  // One reveal took place, and it was given the file itself, not the folder.
  EXPECT_EQ(fx_.hooks->revealed, std::vector<fs::path>{first});

  // A taken name stays as it is; the new file takes "-1", then "-2".
  fx_.clock->set(2000);
  write_text(folder() / "morvat-diagnostics-2000.json", "kept");
  // With 2000 taken by the file above, the first export moves on to "-1". The second finds both
  // names taken and gets "-2", though the clock has not moved.
  EXPECT_EQ(ok("diagnostics_export")["path"], (folder() / "morvat-diagnostics-2000-1.json").string());
  EXPECT_EQ(ok("diagnostics_export")["path"], (folder() / "morvat-diagnostics-2000-2.json").string());
  EXPECT_EQ(read_text(folder() / "morvat-diagnostics-2000.json"), "kept");

  // A negative time counts as zero in the name, so -5 gives "morvat-diagnostics-0.json" and no
  // stray minus sign.
  fx_.clock->set(-5);  // a clock before 1970
  EXPECT_EQ(ok("diagnostics_export")["path"], (folder() / "morvat-diagnostics-0.json").string());
  // The five are 1000, the kept 2000, 2000-1, 2000-2 and 0.
  EXPECT_EQ(entries(), 5u);  // nothing else: no temporary file is left
}

TEST_F(DiagnosticsCommandTest, AMissingFolderIsIoErrorAndIsNotMadeAgain) {
  fs::remove_all(folder());
  auto a = fx_.call("diagnostics_export", "{}");
  ASSERT_FALSE(a.ok);
  // The message carries the system's reason but not the path of the folder.
  EXPECT_EQ(a.text, R"({"code":"IO_ERROR","message":"file system error: No such file or directory"})");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(fx_.hooks->revealed.empty());

  // Once the folder is back the same running state can export again, so the earlier failure left
  // nothing behind that blocks it.
  fs::create_directory(folder());
  ok("diagnostics_export");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DiagnosticsCommandTest, AFileThatCannotBeShownIsOneWarningAndTheAnswerStands) {
  // The capture has to exist before the export, or the warning would be written with nobody
  // collecting it.
  LogCapture log;
  fx_.hooks->reveal_failure = "org.freedesktop.FileManager1 is not running";
  Json answer = ok("diagnostics_export");
  EXPECT_TRUE(fs::exists(answer["path"].get<std::string>()));
  // Equality with a list of one also rules out further log lines from the export.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "WARN morvat_pos::commands::diagnostics diagnostics folder could not be shown: "
                               "org.freedesktop.FileManager1 is not running"});
}

TEST_F(DiagnosticsCommandTest, FiftyExportsAtOnceGiveFiftyDistinctWholeFiles) {
  std::string log_text;
  for (int i = 0; i < 200; ++i) log_text += R"({"level":"INFO","msg":"a line long enough to make the file big )" + std::to_string(i) + "\"}\n";
  write_text(fx_.app.paths().logs / "morvat-pos.log", log_text);
  // The snapshot is built once, before the threads start, so all of them write the same value and
  // one expected text serves for the fifty files.
  const Json snapshot = build_diagnostics_snapshot(fx_.state);
  const std::string expected = dump_pretty(snapshot);

  // The list has its full size from the start. Each thread writes its own element, so no lock is
  // needed and no element moves while the threads run.
  std::vector<std::string> paths(50);
  std::vector<std::thread> writers;
  for (size_t i = 0; i < paths.size(); ++i) {
    // The index is captured by value because the loop changes it. The rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    writers.emplace_back([&, i] {
      auto written = write_diagnostics_file(*fx_.state.core, snapshot);
      paths[i] = written ? written->string() : "failed: " + written.error().message;
    });
  }
  for (auto& t : writers) t.join();
  // With the clock standing still the writers compete for the same name. Two that got the same
  // path would shrink the set below 50.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 50u);
  for (const auto& p : paths) EXPECT_EQ(read_text(p), expected) << p;
  EXPECT_EQ(entries(), 50u);
}

TEST_F(DiagnosticsCommandTest, SecretsNeverReachTheFile) {
  // Each secret carries its own marker; no marker may appear anywhere in the file.
  struct Secret {
    std::string marker;
    std::string log_line;  // written to the log, or empty
    std::string redacted;  // what the log tail shows instead
  };
  // The first seven markers reach the snapshot through the log. The last four have no log line and
  // are planted below in the printer list, the activation and the session cookies.
  const std::vector<Secret> secrets = {
      {"mk-password", R"({"password":"mk-password"})", R"({"password":"[REDACTED]"})"},
      {"mk-access", R"({"accessToken":"mk-access"})", R"({"accessToken":"[REDACTED]"})"},
      {"mk-session-token", R"({"session-token":"mk-session-token"})", R"({"session-token":"[REDACTED]"})"},
      {"mk-pin", R"([{"pin":"mk-pin"}])", R"([{"pin":"[REDACTED]"}])"},
      {"mk-cookie-line", "Cookie: tovrel_session=mk-cookie-line", "Cookie: [REDACTED]"},
      {"mk-bearer", "authorization: Bearer mk-bearer", "authorization: [REDACTED]"},
      {"mk-host", "sent __Host-s=mk-host", "sent __Host-s=[REDACTED]"},
      {"mk-printer-name", "", ""},
      {"mk-printer-label", "", ""},
      {"mk-activation", "", ""},
      {"mk-live-cookie", "", ""},
  };
  std::string log_text;
  for (const auto& s : secrets)
    if (!s.log_line.empty()) log_text += s.log_line + "\n";
  write_text(fx_.app.paths().logs / "morvat-pos.log", log_text);
  fx_.printers->printers = {
      {"Cookie: tovrel_session=mk-printer-name", true, PrinterStatus::Ready, "Cookie: a=mk-printer-label"}};
  {
    ActivationRecord a;
    a.branch_id = "branch-1";
    a.branch_code = "main-st";
    a.device_id = "6f1c2a9e-3b4d-4c5e-8f7a-1b2c3d4e5f60";
    a.label = "authorization: mk-activation";
    // The slot holds the store lock until the block ends, so it is released before the export is
    // dispatched.
    auto slot = fx_.state.core->lock_store();
    ASSERT_FALSE(open_device_store(fx_.app.paths(), *slot, a, 1000));
  }
  CookieJar jar;
  jar["tovrel_session"] = StoredCookie{"tovrel_session", "mk-live-cookie", std::nullopt};
  // The cookie takes the path of a restart: it lies in the session store as text and becomes live
  // with the restore below.
  fx_.state.api = std::make_shared<ApiClient>(
      ApiClientConfig{"https://api.example.com", "https://web.example.com", "1.2.3"}, nullptr,
      std::make_shared<StoredSession>(session_text(jar)), fx_.clock);
  fx_.state.api->restore_session_cookies(1000);

  const std::string file = ok("diagnostics_export")["path"];
  const std::string bytes = read_text(file);
  // The search runs over the raw bytes, so a marker is found in whatever member it turns up.
  for (const auto& s : secrets) EXPECT_EQ(bytes.find(s.marker), std::string::npos) << s.marker;

  Json doc = parse_json_strict(bytes).value();
  // This shows that a session was present, so the missing cookie marker is not merely the result
  // of an empty jar.
  EXPECT_EQ(doc["has_session"], true);
  EXPECT_EQ(doc["session_store"], "os_credential_store");
  EXPECT_EQ(doc["printers"][0]["name"], "Cookie: [REDACTED]");
  EXPECT_EQ(doc["printers"][0]["label"], "Cookie: [REDACTED]");
  EXPECT_EQ(doc["activation"]["label"], "authorization: [REDACTED]");
  std::vector<std::string> expected_tail;
  for (const auto& s : secrets)
    if (!s.log_line.empty()) expected_tail.push_back(s.redacted);
  // The tail must hold the seven redacted lines in the order they were logged. A line that was
  // dropped instead of redacted would fail here.
  EXPECT_EQ(doc["log_tail"], Json(expected_tail));
}

}  // namespace
}  // namespace morvat
