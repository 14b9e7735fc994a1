// Runs a private CUPS scheduler (own configuration, own socket and port, User lp) with two
// queues and lists them through the CUPS backend. The scheduler is started here and stopped
// by its PID.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/command_fixture.hpp"
#include "platform/cups_backend.hpp"

#include <cups/cups.h>

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::write_text;

// The zeroed sin_port makes bind let the kernel choose an unused port; getsockname reads the
// choice back. The result is in host byte order, ready to be written into cupsd.conf as text.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Connecting proves that a process is listening; the socket's file alone would not, since it can
// remain after its server has ended.
bool socket_answers(const fs::path& path) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Owns one scheduler process and the folder with its whole configuration and state. The
// constructor writes the files before it starts the process, and the destructor ends the process
// before it deletes the folder.
class PrivateCups {
 public:
  PrivateCups() {
    char tmpl[] = "/tmp/morvat-cups-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. It creates the folder with mode
    // 0700; the chmod below lets the scheduler's lp user enter.
    dir_ = mkdtemp(tmpl);
    ::chmod(dir_.c_str(), 0755);
    for (const char* d : {"spool", "cache", "state", "log"}) fs::create_directory(dir_ / d);
    socket_ = dir_ / "cups.sock";
    const std::string d = dir_.string();
    write_text(dir_ / "cupsd.conf",
               "Listen " + socket_.string() + "\nListen 127.0.0.1:" + std::to_string(free_port()) +
                   "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    write_text(dir_ / "cups-files.conf",
               "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                   "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool\nAccessLog " + d +
                   "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                   "/log/page_log\nUser lp\nGroup lp\nFileDevice Yes\n");
    // Zeta is the default and idle; Alpha is a disabled (stopped) queue.
    write_text(dir_ / "printers.conf",
               "<DefaultPrinter Zeta>\nInfo Zeta\nDeviceURI file:///dev/null\nState Idle\n"
               "Accepting Yes\nShared No\n</DefaultPrinter>\n"
               "<Printer Alpha>\nInfo Alpha\nDeviceURI file:///dev/null\nState Stopped\n"
               "StateMessage Paused\nReason paused\nAccepting Yes\nShared No\n</Printer>\n");
    start();
  }
  ~PrivateCups() {
    stop();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void start() {
    const std::string conf = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    // "-f" keeps cupsd in the foreground, so pid_ is the scheduler itself and stop() can signal
    // and reap it. If execlp fails, _exit ends the child without running the test program's own
    // cleanup.
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      ::_exit(127);
    }
    // Waits up to 200 times 50 ms, about 10 s. Running out of time is not reported here: SetUp
    // finds out through running().
    for (int i = 0; i < 200 && !socket_answers(socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void stop() {
    // Lets the destructor follow an explicit stop(). The guard matters: kill with -1 would signal
    // every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // A positive pid_ only says that the fork worked; the socket shows that cupsd was really started
  // and listens.
  bool running() const { return pid_ > 0 && socket_answers(socket_); }
  const fs::path& socket() const { return socket_; }

 private:
  fs::path dir_;
  fs::path socket_;
  pid_t pid_ = -1;
};

class CupsBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keep the user's own CUPS choices (lpoptions, LPDEST) out of the listing.
    ::setenv("HOME", home_.root().c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // A failed assertion in SetUp makes gtest skip the test's body, so a missing cupsd shows up as
    // this message.
    ASSERT_TRUE(cups_.running()) << "the private cupsd did not start";
  }
  testing_support::TempAppFolder home_;
  PrivateCups cups_;
};

TEST_F(CupsBackendTest, ListsTheQueuesDefaultFirstWithTheirStatus) {
  CupsPrinterBackend backend(cups_.socket().string());
  auto list = backend.list_printers_blocking();
  ASSERT_TRUE(list.ok()) << list.error().message;
  // Alpha would come first by name; Zeta leads because it is the default. Alpha accepts jobs but
  // is stopped, which maps to Offline.
  EXPECT_EQ(*list, (std::vector<PrinterInfo>{{"Zeta", true, PrinterStatus::Ready, std::nullopt},
                                             {"Alpha", false, PrinterStatus::Offline, std::nullopt}}));

  // The user's default server (here named by CUPS_SERVER) gives the same list.
  ::setenv("CUPS_SERVER", cups_.socket().c_str(), 1);
  cupsSetServer(nullptr);  // libcups read the environment already: read it again
  auto by_default = CupsPrinterBackend().list_printers_blocking();
  ::unsetenv("CUPS_SERVER");
  ASSERT_TRUE(by_default.ok()) << by_default.error().message;
  EXPECT_EQ(*by_default, *list);
}

TEST_F(CupsBackendTest, CommandsSeeTheQueues) {
  testing_support::CommandFixture f;
  f.state.printer = std::make_shared<CupsPrinterBackend>(cups_.socket().string());
  EXPECT_EQ(f.call("printers_list").text,
            R"([{"name":"Zeta","is_default":true,"status":"ready"},{"name":"Alpha","is_default":false,"status":"offline"}])");
  // Completes the JSON that each call below begins: the remaining settings, then the two closing
  // braces.
  const std::string rest = R"(,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"}})";
  EXPECT_EQ(f.call("settings_set", R"({"settings":{"printer":"Beta")" + rest).text,
            R"({"code":"PRINTER_NOT_FOUND","message":"the chosen printer is not installed"})");
  // The refused printer must not leave a settings file behind.
  EXPECT_FALSE(fs::exists(f.app.root() / "settings.json"));
  // Alpha is offline but installed, and being installed is enough to be chosen.
  auto a = f.call("settings_set", R"({"settings":{"printer":"Alpha")" + rest);
  EXPECT_TRUE(a.ok) << a.text;
}

TEST_F(CupsBackendTest, ADeadServerIsAPrintFailure) {
  // stop() waits for the process to end, so the listing below cannot still reach it.
  cups_.stop();
  auto list = CupsPrinterBackend(cups_.socket().string()).list_printers_blocking();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().code, "PRINT_FAILED");
  // rfind from position 0 is a prefix test. The words after the prefix come from the system, so
  // they are left open.
  EXPECT_EQ(list.error().message.rfind("cupsGetDests2: ", 0), 0u) << list.error().message;

  ::setenv("CUPS_SERVER", cups_.socket().c_str(), 1);
  cupsSetServer(nullptr);  // libcups read the environment already: read it again
  auto by_default = CupsPrinterBackend().list_printers_blocking();
  ::unsetenv("CUPS_SERVER");
  ASSERT_FALSE(by_default.ok());
  EXPECT_EQ(by_default.error().code, "PRINT_FAILED");
  EXPECT_EQ(by_default.error().message.rfind("cupsGetDests2: ", 0), 0u) << by_default.error().message;
}

}  // namespace
}  // namespace morvat
