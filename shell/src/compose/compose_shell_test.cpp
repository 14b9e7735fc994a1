// The composition root on a temporary app folder, with a set clock and in-memory adapters.
#include "compose/compose_shell.hpp"

#include <gtest/gtest.h>

#include <future>

#include "core/json.hpp"
#include "core/log.hpp"
#include "ports/hooks.hpp"
#include "testing/manual_clock.hpp"
#include "testing/test_support.hpp"

namespace morvat {
namespace {

using testing_support::ManualClock;
using testing_support::read_text;
using testing_support::TempAppFolder;
using testing_support::write_text;

// Stands for an empty secret store. Loading succeeds with an empty optional, which means no saved
// session and not a failure; saving and deleting also succeed and keep nothing.
class NoSession : public SessionStore {
 public:
  Result<std::optional<std::string>, std::string> load_session() override { return std::optional<std::string>{}; }
  Status<std::string> save_session(const std::string&) override { return Unit{}; }
  Status<std::string> delete_session() override { return Unit{}; }
  std::string store_name() const override { return "memory"; }
};

// Reports no printing support and an empty list, so no test depends on the machine's printers;
// app_state is expected to answer printing_supported false because of it.
class NoPrinters : public PrinterBackend {
 public:
  bool supports_printing() const override { return false; }
  Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const override {
    return std::vector<PrinterInfo>{};
  }
};

// Records each requested status instead of ending the test process, so a test can check how often
// and with what status the exit was asked for.
class CountedExit : public AppControl {
 public:
  void request_exit(int status) override { statuses.push_back(status); }
  void restart() override {}
  std::vector<int> statuses;
};

// Sends a command with a null body as the window "main" and blocks until its answer arrives. The
// promise is shared with the callback because the answer may come from another thread. Pass only
// names the command table knows: an unknown one is never answered, and get() waits without a
// limit.
std::pair<bool, std::string> call(ComposedShell& shell, const std::string& name) {
  auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answer = promise->get_future();
  EXPECT_TRUE(shell.dispatch(PageCall{name, CallBody::json("null"), "main",
                                      [promise](bool ok, std::string text) {
                                        promise->set_value({ok, std::move(text)});
                                      }}));
  return answer.get();
}

TEST(ComposeShell, BuildsTheStateWithTheGivenAdaptersAndClosesTheStoreAtShutdown) {
  TempAppFolder app;
  // The activation must be on disk before compose_shell, which loads the state from the app
  // folder. With it the database reports "ok" below, so the NOT_ACTIVATED answer after shutdown()
  // comes from the closed store.
  write_text(app.root() / "activation.json",
             R"({"branch_id":"b","branch_code":"c","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"primary","label":"L"})");
  // Kept here as well as in the options, so that the recorded statuses can still be read once the
  // options are moved away.
  auto exit = std::make_shared<CountedExit>();
  ComposeOptions options;
  options.host = HostKind::CommandLine;
  options.app_folder = app.root();
  options.config.version = "9.8.7";
  options.config.api_origin = "https://api.example.com";
  options.config.web_origin = "https://web.example.com";
  options.app = exit;
  // In milliseconds; the same number must come back from now_ms() and as "ts" in the start line.
  options.clock = std::make_shared<ManualClock>(1'700'000'000'000);
  options.session_store = std::make_shared<NoSession>();
  options.printer = std::make_shared<NoPrinters>();
  auto shell = compose_shell(std::move(options));
  ASSERT_TRUE(shell) << format_ipc_error(shell.error());
  // The first star opens the Result, the second the unique_ptr inside it.
  ComposedShell& s = **shell;

  EXPECT_EQ(s.state()->core->now_ms(), 1'700'000'000'000);
  auto state = parse_json_strict(call(s, "app_state").second).value();
  EXPECT_EQ(state["version"], "9.8.7");
  EXPECT_EQ(state["printing_supported"], false);
  // Compared as a whole object, so an added field, such as an error text, fails the test too.
  EXPECT_EQ(dump_compact(state["database"]), R"({"status":"ok"})");
  // The host's own hooks are the ones the commands reach; the opener and autostart are the
  // platform's.
  EXPECT_EQ(call(s, "app_exit"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(exit->statuses, std::vector<int>{0});
  EXPECT_TRUE(s.state()->hooks->opener);
  EXPECT_TRUE(s.state()->hooks->autostart);
  // The start line, stamped by the shell's clock.
  const std::string log = read_text(app.paths().logs / "morvat-pos.log");
  EXPECT_NE(log.find(R"({"ts":1700000000000,"level":"INFO","target":"morvat_pos","msg":"Morvat POS 9.8.7 started; database: Ok"})"),
            std::string::npos)
      << log;

  s.shutdown();
  // shutdown() closes the store but leaves the task pools to finish_shutdown(), so the command is
  // still taken and gets an error as its answer.
  EXPECT_EQ(call(s, "store_backup"),
            std::make_pair(false, std::string(R"({"code":"NOT_ACTIVATED","message":"this device is not activated yet"})")));
  s.shutdown();  // a second time does nothing
  set_log_sink({});  // the log file's folder goes with the test
}

TEST(ComposeShell, AFolderThatCannotBeMadeIsAnError) {
  TempAppFolder app;
  // A folder cannot be made below a regular file, whatever rights the test runs with. Folders are
  // the first step of compose_shell, so the adapters left unset here do not matter.
  write_text(app.root() / "plain", "a file");
  ComposeOptions options;
  options.app_folder = app.root() / "plain" / "app";
  options.clock = std::make_shared<ManualClock>(1);
  auto shell = compose_shell(std::move(options));
  ASSERT_FALSE(shell);
  EXPECT_EQ(shell.error().code, "IO_ERROR");
}

}  // namespace
}  // namespace morvat

namespace morvat {
namespace {

// Only the folders and the link are created, never the program files, so the answer must not
// depend on those files existing.
TEST(ComposeShell, TheStartWithTheSystemEntryNamesTheCurrentLinkInAVersionedLayout) {
  namespace fs = std::filesystem;
  testing_support::TempAppFolder dir;
  const fs::path r = dir.root() / "R";
  fs::create_directories(r / "versions" / "0.3.2" / "bin");
  // The link's target is relative and is resolved from R, the folder that holds the link.
  fs::create_directory_symlink("versions/0.3.2", r / "current");
  const fs::path running = r / "versions" / "0.3.2" / "bin";
  EXPECT_EQ(autostart_program(HostKind::Desktop, running / "morvat-pos"), r / "current" / "bin" / "morvat-pos");
  EXPECT_EQ(autostart_program(HostKind::CommandLine, running / "morvat-pos-cli"), r / "current" / "bin" / "morvat-pos");
  // With no versioned layout around it, the desktop program is named by its own path, and the
  // command-line host names its neighbour in the same folder.
  EXPECT_EQ(autostart_program(HostKind::Desktop, "/opt/build/bin/morvat-pos"), fs::path("/opt/build/bin/morvat-pos"));
  EXPECT_EQ(autostart_program(HostKind::CommandLine, "/opt/build/bin/morvat-pos-cli"), fs::path("/opt/build/bin/morvat-pos"));
}

}  // namespace
}  // namespace morvat
