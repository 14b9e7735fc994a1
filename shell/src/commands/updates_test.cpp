// update_check and update_install over a scripted update server: the steps in their order, what
// each refusal leaves behind, and the install into a versioned layout.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include "commands/command_fixture.hpp"
#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "state/store_open.hpp"
#include "task_pool.hpp"
#include "testing/update_fixtures.hpp"
#include "updates/updater.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The .test domain is reserved and never resolves publicly. ScriptedServer matches the whole URL
// as text, so a reply must be stored under exactly the string that is requested.
constexpr const char* kEndpoint = "https://updates.test/latest.json";
constexpr const char* kPackageUrl = "https://updates.test/morvat-pos.zip";

// Answers by URL and writes down every request; `on_request` runs before each answer.
class ScriptedServer : public HttpTransport {
 public:
  struct Reply {
    long status = 200;
    std::string body;
  };
  // The URL is recorded before the lookup, so a request nobody scripted still shows up in seen(),
  // and it fails as a refused connection. The reply is copied out so that the lock can be dropped
  // before on_request and the sink run; a hook may therefore call seen() without a deadlock.
  Status<TransportError> perform(const HttpRequest& req, ResponseSink& sink) override {
    Reply reply;
    {
      std::lock_guard lk(m_);
      requests.push_back(req.url);
      auto it = replies.find(req.url);
      if (it == replies.end()) return err(TransportError{TransportFailure::CouldNotConnect, "refused"});
      reply = it->second;
    }
    if (on_request) on_request(req.url);
    ResponseHead head;
    head.status = reply.status;
    // The body is handed over in one piece, even when it is empty. A sink that returns false ends
    // the exchange as Stopped.
    if (!sink.on_head(head) || !sink.on_body(reply.body)) return err(TransportError{TransportFailure::Stopped, ""});
    return Unit{};
  }
  // Returns a copy taken under the lock, because requests are added from pool threads.
  std::vector<std::string> seen() {
    std::lock_guard lk(m_);
    return requests;
  }
  // Guards the two containers inside perform() and seen(). The tests change them without it, but
  // only between calls, when no command is running.
  std::mutex m_;
  std::map<std::string, Reply> replies;
  std::vector<std::string> requests;
  std::function<void(const std::string&)> on_request;
};

// Sets up a sandbox with the application's data in one folder and a versioned install in another,
// where 0.3.2 is the running version. Updates go through the real updater and installer; only the
// transport, the clock and the restart hook are replaced.
class UpdateCommandTest : public ::testing::Test {
 protected:
  UpdateCommandTest() : pool_("commands", 2) {
    root_ = sandbox_.path() / "app";
    fs::create_directories(root_ / "data");
    fs::create_directories(install_ / "versions" / "0.3.2" / "bin");
    write_text(install_ / "versions" / "0.3.2" / "bin" / "morvat-pos", "running");
    // The link target is relative to the install folder. current() compares the link's own text,
    // so the expected values have this relative form as well.
    fs::create_directory_symlink("versions/0.3.2", install_ / "current");
    // Each updater gets the same server object, so the replies and the request log carry over from
    // one command to the next.
    component_->make_transport = [this]() -> Result<std::shared_ptr<HttpTransport>, std::string> {
      return std::shared_ptr<HttpTransport>(server_);
    };
    // The same detection that compose_shell applies to the running executable, here given the
    // program file written above.
    component_->layout = detect_versioned_layout(install_ / "versions" / "0.3.2" / "bin" / "morvat-pos");
    make_state(true);
  }

  // Replaces the whole core, so the busy flag and the store start afresh. Version 0.3.2 is what
  // offers are compared with. Without a channel the component is left out too, just as
  // compose_shell registers it only when a channel is configured.
  void make_state(bool channel) {
    RuntimeConfig config;
    config.version = "0.3.2";
    if (channel) config.updater = RuntimeConfig::Updater{keys_.public_key_base64, kEndpoint};
    state_.core = std::make_shared<ShellCore>(AppPaths{root_, root_ / "data", root_ / "diagnostics", root_ / "logs"},
                                              config, Settings{}, false, clock_);
    auto h = std::make_shared<ShellHooks>();
    h->app = hooks_;
    state_.hooks = h;
    state_.updater = channel ? component_ : nullptr;
  }

  // Needed wherever a test expects a backup: without an open store update_install skips that step
  // and goes on.
  void activate() {
    ActivationRecord a;
    a.branch_id = "branch-1";
    a.branch_code = "B1";
    a.device_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    a.label = "till";
    auto slot = state_.core->lock_store();
    ASSERT_FALSE(open_device_store(state_.core->paths, *slot, a, 1000));
  }

  // The channel offers `version`; its package is the program of that version, signed unless
  // `signature` says otherwise.
  void offer(const std::string& version, const std::string& notes_json = "null", std::string url = kPackageUrl) {
    std::string package = make_zip(program_entries(version));
    std::string signature = keys_.sign(package);
    // notes_json goes in without added quotes, so it must already be valid JSON: the default null,
    // or a string that brings its own quotes, as in R"("later")". The other values are quoted
    // here.
    server_->replies[kEndpoint] = {200, R"({"version":")" + version + R"(","notes":)" + notes_json +
                                            R"(,"url":")" + url + R"(","signature":")" + signature + "\"}"};
    // A second offer with the same URL replaces the earlier package along with the manifest.
    server_->replies[url] = {200, package};
  }

  // Waits for the answer, so the store, the links and the restart count are settled when it
  // returns. One pool serves both the update commands, registered for the network pool, and
  // store_backup.
  std::pair<bool, std::string> call(const std::string& name, CallBody body = CallBody::json("{}")) {
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    PageCall c{name, std::move(body), "main",
               [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); }};
    EXPECT_TRUE(dispatch_command(command_table(), state_, pool_, std::move(c))) << name;
    return future.get();
  }

  size_t backups() const {
    fs::path dir = root_ / "data" / "backups";
    // directory_iterator throws on a folder that does not exist, and before the first backup there
    // may be none.
    if (!fs::exists(dir)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  // The slot is a temporary, so the lock is held only for this expression.
  bool store_open() { return static_cast<bool>(state_.core->lock_store()->store); }
  fs::path current() const { return fs::read_symlink(install_ / "current"); }
  std::vector<std::string> versions() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(install_ / "versions")) out.push_back(e.path().filename().string());
    // Directory order is unspecified, while the tests compare whole lists. Anything an install
    // left behind in the versions folder would show up here as well.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The text is pasted in without JSON escaping, so it suits only messages free of quotes and
  // backslashes.
  static std::pair<bool, std::string> network(const std::string& text) {
    return {false, R"({"code":"NETWORK","message":"update server: )" + text + "\"}"};
  }

  // Must stay ahead of install_, whose initializer reads its path. Being first, it is also
  // destroyed last, after the pool and the state that use the folder.
  TempDir sandbox_;
  fs::path root_;
  fs::path install_ = sandbox_.path() / "R";
  MinisignKeys keys_;
  std::shared_ptr<ScriptedServer> server_ = std::make_shared<ScriptedServer>();
  std::shared_ptr<UpdateComponent> component_ = std::make_shared<UpdateComponent>();
  std::shared_ptr<FakeHooks> hooks_ = std::make_shared<FakeHooks>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1000);
  ShellState state_;
  TaskPool pool_;
};

TEST_F(UpdateCommandTest, WithoutAChannelNothingIsAskedWhateverThePageSends) {
  make_state(false);
  // With the flag set, an install that looked at it first would answer BUSY;
  // UPDATES_NOT_CONFIGURED shows that the channel is checked before it.
  state_.core->busy.store(true);
  for (auto body : {CallBody::json("{}"), CallBody::json(R"({"x":1})"), CallBody::bytes("\x01\x02")}) {
    EXPECT_EQ(call("update_check", body), std::make_pair(true, std::string(R"({"configured":false,"available":null})")));
    EXPECT_EQ(call("update_install", body),
              std::make_pair(false, std::string(R"({"code":"UPDATES_NOT_CONFIGURED","message":"this build has no update channel"})")));
  }
  EXPECT_TRUE(server_->seen().empty());
}

TEST_F(UpdateCommandTest, CheckReportsOnlyANewerVersion) {
  // A 204 and a version equal to or below 0.3.2 both mean no update, while 0.4.0-rc.1 counts as
  // newer because its minor number decides before the pre-release tag does. The dummy URL and
  // signature are accepted because a check neither downloads nor verifies. The last body is one
  // byte over the limit and consists of spaces, so its message has to come from the size check and
  // not from the parser.
  struct Case {
    ScriptedServer::Reply manifest;
    std::pair<bool, std::string> answer;
  } cases[] = {
      {{204, ""}, {true, R"({"configured":true,"available":null})"}},
      {{500, "oops"}, network("update endpoint did not respond with a successful status code")},
      {{404, ""}, network("update endpoint did not respond with a successful status code")},
      {{200, R"({"version":"0.3.2","url":"https://u","signature":"s"})"}, {true, R"({"configured":true,"available":null})"}},
      {{200, R"({"version":"0.3.1","url":"https://u","signature":"s"})"}, {true, R"({"configured":true,"available":null})"}},
      {{200, R"({"version":"0.3.3","url":"https://u","signature":"s"})"},
       {true, R"({"configured":true,"available":{"version":"0.3.3","notes":null}})"}},
      {{200, R"({"version":"0.4.0-rc.1","notes":"Faster receipts","url":"https://u","signature":"s"})"},
       {true, R"({"configured":true,"available":{"version":"0.4.0-rc.1","notes":"Faster receipts"}})"}},
      {{200, R"({"version":"0.3.3","url":"https://u"})"}, network("the manifest has no signature for linux-x86_64")},
      {{200, std::string(kMaxManifestBytes + 1, ' ')}, network("the manifest is larger than 1 MiB")},
  };
  state_.core->busy.store(true);  // not the check's business
  for (const auto& c : cases) {
    server_->replies[kEndpoint] = c.manifest;
    // Only the start of the body is printed on failure, since one of them is over 1 MiB.
    EXPECT_EQ(call("update_check", CallBody::json(R"({"x":1})")), c.answer) << c.manifest.body.substr(0, 80);
  }
  // With no replies left, every URL is refused, which shows how a transport failure is worded for
  // the page.
  server_->replies.clear();
  EXPECT_EQ(call("update_check"), network("could not connect: refused"));
  EXPECT_EQ(backups(), 0u);
}

// The backup count tells how far each attempt got: 0 after the first busy check, then 1, 2 and 3,
// as each later refusal comes after the backup step.
TEST_F(UpdateCommandTest, InstallRefusalsInStepOrder) {
  activate();
  offer("0.3.3");
  // Busy before: nothing at all.
  state_.core->busy.store(true);
  EXPECT_EQ(call("update_install"), std::make_pair(false, std::string(R"({"code":"BUSY","message":"orders or payments are still being sent"})")));
  EXPECT_EQ(backups(), 0u);
  EXPECT_TRUE(server_->seen().empty());
  state_.core->busy.store(false);

  // Busy set while the check runs: refused after it, the backup kept, nothing downloaded.
  server_->on_request = [this](const std::string&) { state_.core->busy.store(true); };
  // The hook raises the flag during the manifest request, after the first busy check and the
  // backup have passed, so only the second check can catch it.
  EXPECT_EQ(call("update_install").second, R"({"code":"BUSY","message":"orders or payments are still being sent"})");
  EXPECT_EQ(backups(), 1u);
  EXPECT_EQ(server_->seen(), std::vector<std::string>{kEndpoint});
  // Left in place, the hook would raise the flag again on the next request.
  server_->on_request = nullptr;
  state_.core->busy.store(false);

  // Nothing newer: NOT_FOUND after a backup.
  server_->replies[kEndpoint] = {204, ""};
  EXPECT_EQ(call("update_install").second, R"({"code":"NOT_FOUND","message":"no update is available"})");
  // The clock has not moved from 1000, so this also shows that backups taken at the same time do
  // not overwrite each other.
  EXPECT_EQ(backups(), 2u);

  // Not installed in a versioned folder: after the backup, before any request.
  component_->layout.reset();
  // The log still holds the manifest requests of the two attempts before, and this one must add
  // none.
  server_->requests.clear();
  EXPECT_EQ(call("update_install"), network("the program is not installed in a versioned folder"));
  EXPECT_EQ(backups(), 3u);
  EXPECT_TRUE(server_->seen().empty());
  // Every refusal above returns before the store is closed and the restart is asked for, so the
  // till can go on working.
  EXPECT_TRUE(store_open());
  EXPECT_EQ(hooks_->restarts, 0);
}

TEST_F(UpdateCommandTest, ABackupErrorEndsTheInstallBeforeAnyRequest) {
  activate();
  offer("0.3.3");
  // A regular file at this path keeps the backups folder from being created, so writing a backup
  // fails although the store is open.
  write_text(root_ / "data" / "backups", "a file where the backups folder goes");
  // The expected error is taken from store_backup itself: update_install must pass it on
  // unchanged, without the "update server" wording it gives to update failures.
  auto backup_error = call("store_backup");
  ASSERT_FALSE(backup_error.first);
  EXPECT_EQ(call("update_install"), backup_error);
  EXPECT_TRUE(server_->seen().empty());
  EXPECT_TRUE(store_open());
}

// NOT_ACTIVATED is the one backup error that does not stop the install.
TEST_F(UpdateCommandTest, NotActivatedInstallsWithoutABackup) {
  offer("0.3.3");
  EXPECT_EQ(call("update_install"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(backups(), 0u);
  EXPECT_EQ(current(), fs::path("versions/0.3.3"));
  EXPECT_EQ(hooks_->restarts, 1);
}

TEST_F(UpdateCommandTest, InstallBacksUpInstallsTheLatestOfferClosesTheStoreAndRestarts) {
  activate();
  offer("0.3.3");
  // The answer is not kept for later: update_install asks the server again, which is why the offer
  // can change in between.
  EXPECT_EQ(call("update_check").second, R"({"configured":true,"available":{"version":"0.3.3","notes":null}})");
  offer("0.3.4", R"("later")");  // the channel moved on: the later version is the one installed
  EXPECT_EQ(call("update_install"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(backups(), 1u);
  EXPECT_EQ(current(), fs::path("versions/0.3.4"));
  // The old version's folder stays beside the new one, and 0.3.3, which was only reported, was
  // never unpacked.
  EXPECT_EQ(versions(), (std::vector<std::string>{"0.3.2", "0.3.4"}));
  EXPECT_EQ(read_text(install_ / "versions" / "0.3.2" / "bin" / "morvat-pos"), "running");
  EXPECT_FALSE(store_open());
  EXPECT_EQ(hooks_->restarts, 1);
}

TEST_F(UpdateCommandTest, AFailedDownloadOrSignatureInstallsNothing) {
  activate();
  std::string package = make_zip(program_entries("0.3.3"));
  std::string tampered = package;
  // Flips a single bit in the middle and keeps the length, so only the signature check can tell
  // the package from the one that was signed.
  tampered[tampered.size() / 2] ^= 0x20;
  MinisignKeys other;
  // The first two cases fail at verification and the third at the download. The last is refused on
  // its URL before the package is requested, although its reply and signature are good.
  struct Case {
    const char* what;
    std::string url;
    ScriptedServer::Reply reply;
    std::string signature;
    std::string message;
  } cases[] = {
      {"changed byte", kPackageUrl, {200, tampered}, keys_.sign(package), "the package's signature is invalid"},
      {"other key", kPackageUrl, {200, package}, other.sign(package), "the package was signed with another key"},
      {"404", kPackageUrl, {404, "missing"}, keys_.sign(package), "Download request failed with status: 404"},
      {"plain http", "http://updates.test/p.zip", {200, package}, keys_.sign(package), "the download URL is not https"},
  };
  int round = 0;
  for (const auto& c : cases) {
    // Both are emptied each round, so that a package from an earlier case cannot answer and the
    // request log covers this case alone.
    server_->replies.clear();
    server_->requests.clear();
    server_->replies[kEndpoint] = {200, R"({"version":"0.3.3","url":")" + c.url + R"(","signature":")" + c.signature + "\"}"};
    server_->replies[c.url] = c.reply;
    EXPECT_EQ(call("update_install"), network(c.message)) << c.what;
    // The backup comes before the download, so each failed round still adds one: 1 to 4.
    EXPECT_EQ(backups(), static_cast<size_t>(++round)) << c.what;
    EXPECT_EQ(current(), fs::path("versions/0.3.2")) << c.what;
    EXPECT_EQ(versions(), std::vector<std::string>{"0.3.2"}) << c.what;
    EXPECT_TRUE(store_open()) << c.what;
    // rfind with position 0 is a prefix test. "https:" does not match because its fifth character
    // is an s, so only the plain http case gets here.
    if (c.url.rfind("http:", 0) == 0) EXPECT_EQ(server_->seen(), std::vector<std::string>{kEndpoint});
  }
  EXPECT_EQ(hooks_->restarts, 0);
}

}  // namespace
}  // namespace morvat
