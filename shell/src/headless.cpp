/*
 * Builds and runs the shell for a host that has no windows. The open function prepares the
 * configuration, folders, log, API client, state and hooks in that order, and a failure of the
 * configuration, the folders or the client ends it with that error. Exit and kiosk requests made
 * by commands end up in atomics inside the hook objects, from where the host reads them back
 * through the shell.
 */
#include "headless.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/clock.hpp"
#include "http/api_setup.hpp"
#include "platform/cups_backend.hpp"
#include "platform/xdg_autostart.hpp"
#include "platform/xdg_opener.hpp"
#include "state/hooks.hpp"
#include "state/load_state.hpp"
#include "startup/app_folders.hpp"
#include "startup/runtime_config.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

// A negative value stands for "no request yet", so only statuses from 0 up can be read back. A
// later request replaces an earlier one.
class RecordedExit : public AppControl {
 public:
  void request_exit(int status) override { status_ = status; }
  std::optional<int> status() const {
    int s = status_.load();
    return s < 0 ? std::nullopt : std::optional<int>(s);
  }

 private:
  std::atomic<int> status_{-1};
};

// Packs three states into one atomic: -1 never set, 0 off, 1 on. The host can thus tell "switched
// off" from "never asked".
class RecordedWindow : public WindowControl {
 public:
  Status<std::string> apply_kiosk(bool kiosk) override {
    kiosk_ = kiosk ? 1 : 0;
    return Unit{};
  }
  std::optional<bool> kiosk() const {
    int k = kiosk_.load();
    return k < 0 ? std::nullopt : std::optional<bool>(k == 1);
  }

 private:
  std::atomic<int> kiosk_{-1};
};

// Writes each URL as a line of a file instead of starting a browser (test builds only).
class LoggingOpener : public Opener {
 public:
  explicit LoggingOpener(fs::path file) : file_(std::move(file)) {}
  Status<std::string> open_url(const std::string& url) override { return append(url); }
  Status<std::string> reveal_file(const fs::path& file) override { return append(file.string()); }

 private:
  Status<std::string> append(const std::string& line) {
    // Keeps lines whole when commands on several pool threads open URLs at once.
    std::lock_guard lk(m_);
    std::ofstream out(file_, std::ios::app);
    out << line << '\n';
    if (!out) return err(file_.string() + ": cannot be written");
    return Unit{};
  }
  std::mutex m_;
  fs::path file_;
};

std::shared_ptr<Opener> make_opener() {
#ifdef MORVAT_TEST_BUILD
  // An empty variable counts as unset.
  if (const char* log = std::getenv("MORVAT_OPEN_LOG"); log && *log) {
    return std::make_shared<LoggingOpener>(log);
  }
#endif
  return std::make_shared<XdgOpener>();
}

// The desktop program that the autostart entry starts: "morvat-pos" beside this program.
fs::path desktop_program() {
  // With the error code a failed lookup does not throw and falls back to the installed path.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "/usr/bin/morvat-pos";
  return self.parent_path() / "morvat-pos";
}

}  // namespace

HeadlessShell::HeadlessShell(ShellState state, std::shared_ptr<LogFile> log)
    : log_(std::move(log)), state_(std::move(state)), command_pool_("commands", 4),
      network_pool_("network", 4) {}

HeadlessShell::~HeadlessShell() = default;

Result<std::unique_ptr<HeadlessShell>, IpcError> HeadlessShell::open(const fs::path& root) {
  auto config = build_runtime_config(builtin_config(), MORVAT_VERSION);
  if (!config) return err(std::move(config).error());
  auto paths = create_app_folders(root);
  if (!paths) return err(std::move(paths).error());
  // Comes before the client and the state are set up, so that what they log can reach the file.
  // The shell then keeps the log for its whole life.
  auto log = install_file_logging(paths->logs);

  auto api = setup_api_client(*config, {});
  if (!api) return err(std::move(api).error());

  ShellState state;
  state.api = std::move(api).value();
  state.printer = std::make_shared<CupsPrinterBackend>();
  // Gives away the paths and the configuration, so the client that reads the configuration is
  // built earlier. The printer must be set by now because it is asked whether it can print.
  state.core = load_state(std::move(paths).value(), std::move(config).value(),
                          state.printer->supports_printing(),
                          static_cast<int64_t>(unix_time_ms()));
  auto hooks = std::make_shared<ShellHooks>();
  hooks->app = std::make_shared<RecordedExit>();
  hooks->opener = make_opener();
  hooks->window = std::make_shared<RecordedWindow>();
  hooks->autostart = std::make_shared<XdgAutostart>(user_config_home(), desktop_program());
  state.hooks = std::move(hooks);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<HeadlessShell>(new HeadlessShell(std::move(state), std::move(log)));
}

bool HeadlessShell::dispatch(PageCall call) {
  return dispatch_command(command_table(), state_, CommandPools{command_pool_, network_pool_},
                          std::move(call));
}

std::optional<int> HeadlessShell::exit_requested() const {
  // The cast is unchecked and relies on open having installed a RecordedExit. Code that swaps this
  // hook through state() must keep the type; the same holds for the window hook below.
  return static_cast<RecordedExit&>(*state_.hooks->app).status();
}

std::optional<bool> HeadlessShell::kiosk() const {
  return static_cast<RecordedWindow&>(*state_.hooks->window).kiosk();
}

}  // namespace morvat
