#include "compose/compose_shell.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "commands/registry.hpp"
#include "core/log.hpp"
#include "http/api_client.hpp"
#include "http/curl_transport.hpp"
#include "logging.hpp"
#include "maintenance.hpp"
#include "platform/cups_backend.hpp"
#include "platform/secret_session_store.hpp"
#include "platform/system_clock.hpp"
#include "platform/xdg_autostart.hpp"
#include "platform/xdg_opener.hpp"
#include "ports/hooks.hpp"
#include "printing/worker.hpp"
#include "startup/app_folders.hpp"
#include "state/load_state.hpp"
#include "state/store_open.hpp"
#include "task_pool.hpp"
#include "updates/updater.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

constexpr int kCommandThreads = 4;
constexpr int kNetworkThreads = 4;

#ifdef MORVAT_TEST_BUILD
// Writes each URL as a line of a file instead of starting a browser (test builds only).
class LoggingOpener : public Opener {
 public:
  explicit LoggingOpener(fs::path file) : file_(std::move(file)) {}
  Status<std::string> open_url(const std::string& url) override { return append(url); }
  Status<std::string> reveal_file(const fs::path& file) override { return append(file.string()); }

 private:
  Status<std::string> append(const std::string& line) {
    std::lock_guard lk(m_);
    std::ofstream out(file_, std::ios::app);
    out << line << '\n';
    if (!out) return err(file_.string() + ": cannot be written");
    return Unit{};
  }
  std::mutex m_;
  fs::path file_;
};
#endif

// xdg-open; a test build writes the URLs, one a line, to the file named by MORVAT_OPEN_LOG
// instead when that is set.
std::shared_ptr<Opener> make_opener() {
#ifdef MORVAT_TEST_BUILD
  if (const char* log = std::getenv("MORVAT_OPEN_LOG"); log && *log) {
    return std::make_shared<LoggingOpener>(log);
  }
#endif
  return std::make_shared<XdgOpener>();
}

std::optional<std::string> extra_ca_file() {
#ifdef MORVAT_TEST_BUILD
  if (const char* ca = std::getenv("MORVAT_TEST_CA_FILE"); ca && *ca) return std::string(ca);
#endif
  return std::nullopt;
}

// The update component, registered only with an update channel: its own libcurl transport for
// each updater (the back-end link's certificate set-up, no cookies, redirects to https only)
// and the versioned layout this program runs from, if any.
std::shared_ptr<UpdateComponent> make_update_component() {
  auto component = std::make_shared<UpdateComponent>();
  component->make_transport = [] {
    CurlTransportOptions options;
    options.extra_ca_file = extra_ca_file();
    options.max_redirects = 5;
    return make_curl_transport(std::move(options));
  };
  component->layout = detect_versioned_layout(running_executable());
  return component;
}

// The libcurl transport (connect time-out 20 s, an exchange that receives nothing for 60 s ends
// as timed out, 1 MiB answers, no redirects, certificates verified) and the session store; the
// cookie jar restored from it.
Result<std::shared_ptr<ApiClient>, IpcError> make_api_client(const RuntimeConfig& config,
                                                             std::shared_ptr<SessionStore> session,
                                                             std::shared_ptr<const Clock> clock) {
  CurlTransportOptions options;
  options.extra_ca_file = extra_ca_file();
  auto transport = make_curl_transport(std::move(options));
  if (!transport) return err(new_ipc_error(codes::kInternal, "HTTP client: " + transport.error()));
  auto client = std::make_shared<ApiClient>(
      ApiClientConfig{config.api_origin, config.web_origin, config.version},
      std::move(transport).value(), std::move(session), clock);
  client->restore_session_cookies(clock->now_ms());
  return client;
}

}  // namespace

fs::path autostart_program(HostKind host, const fs::path& self) {
  if (self.empty()) return "/usr/bin/morvat-pos";
  if (auto layout = detect_versioned_layout(self)) return current_program(*layout, "morvat-pos");
  return host == HostKind::Desktop ? self : self.parent_path() / "morvat-pos";
}

Result<std::unique_ptr<ComposedShell>, IpcError> compose_shell(ComposeOptions options) {
  auto clock = options.clock ? options.clock : system_clock();
  auto paths = create_app_folders(options.app_folder);
  if (!paths) return err(std::move(paths).error());

  std::unique_ptr<ComposedShell> shell(new ComposedShell());
  shell->loops_ = options.loops;
  shell->log_ = install_file_logging(paths->logs, clock);

  auto session = options.session_store ? options.session_store : make_secret_session_store();
  auto api = make_api_client(options.config, std::move(session), clock);
  if (!api) return err(std::move(api).error());

  auto printer = options.printer ? options.printer
                                 : std::make_shared<CupsPrinterBackend>(std::nullopt,
                                                                        std::move(options.window_pdf));
  auto core = load_state(std::move(paths).value(), std::move(options.config),
                         printer->supports_printing(), clock);
  {
    auto slot = core->lock_store();
    log_info(log_targets::kApp, "Morvat POS " + core->config.version +
                                    " started; database: " + database_health_debug(slot->health));
  }

  auto hooks = std::make_shared<ShellHooks>();
  hooks->app = std::move(options.app);
  hooks->window = std::move(options.window);
  hooks->webview_version = std::move(options.webview_version);
  hooks->opener = make_opener();
  hooks->autostart =
      std::make_shared<XdgAutostart>(user_config_home(), autostart_program(options.host, running_executable()));

  auto state = std::make_shared<ShellState>();
  state->core = std::move(core);
  state->api = std::move(api).value();
  state->printer = std::move(printer);
  state->hooks = std::move(hooks);
  if (state->core->config.updater) state->updater = make_update_component();
  shell->state_ = std::move(state);
  shell->command_pool_ = std::make_unique<TaskPool>("commands", kCommandThreads);
  shell->network_pool_ = std::make_unique<TaskPool>("network", kNetworkThreads);
  return shell;
}

ComposedShell::~ComposedShell() {
  shutdown();
  // The pools go first: no task outlives the state it works on. After a shutdown that left a
  // thread running the host ends the process instead of coming here; should it not, these
  // joins wait for the calls' own time-outs.
  command_pool_.reset();
  network_pool_.reset();
}

bool ComposedShell::dispatch(PageCall call) {
  return dispatch_command(command_table(), *state_, CommandPools{*command_pool_, *network_pool_},
                          std::move(call));
}

std::function<bool(PageCall)> ComposedShell::dispatcher() {
  return [this](PageCall call) { return dispatch(std::move(call)); };
}

void ComposedShell::start_loops(std::shared_ptr<PrintHost> print_host) {
  if (loops_started_ || shut_down_) return;
  loops_started_ = true;
  if (loops_.maintenance) {
    maintenance_ = std::make_unique<MaintenanceLoop>(state_->core, MaintenanceLoop::Options{});
  }
  if (loops_.print_worker && print_host) {
    PrintWorkerConfig config;
    config.printer = state_->printer;
    config.host = std::move(print_host);
    config.core = state_->core;
#ifdef MORVAT_TEST_BUILD
    // A test may shorten the print limit, to see what follows a print the worker gave up on.
    if (const char* ms = std::getenv("MORVAT_PRINT_TIMEOUT_MS"); ms && *ms) {
      config.print_timeout = std::chrono::milliseconds(std::atoll(ms));
    }
#endif
    print_worker_ = std::make_unique<PrintWorker>(std::move(config));
  }
}

void ComposedShell::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  deadline_ = std::chrono::steady_clock::now() + kShutdownGrace;
  // The worker first: it must not be inside a store body when the store closes.
  if (print_worker_ && !print_worker_->stop(deadline_)) stuck_.push_back("the print worker");
  maintenance_.reset();
  if (state_ && state_->printer && !state_->printer->idle_by(deadline_)) {
    stuck_.push_back("a print submission");
  }
  if (state_) {
    if (auto failed = close_store(*state_->core)) log_warn(log_targets::kState, *failed);
  }
}

bool ComposedShell::finish_shutdown() {
  shutdown();
  if (finished_) return stuck_.empty();
  finished_ = true;
  // A command or back-end call still under way after the store closed answers NOT_ACTIVATED
  // or its own error; one that has not returned by the deadline keeps its thread.
  if (!command_pool_->idle_by(deadline_)) stuck_.push_back("a command");
  if (!network_pool_->idle_by(deadline_)) stuck_.push_back("a back-end call");
  if (!stuck_.empty()) {
    std::string what;
    for (const auto& s : stuck_) what += (what.empty() ? "" : ", ") + s;
    log_warn(log_targets::kLifecycle,
             "exit: " + what + " did not end within " +
                 std::to_string(kShutdownGrace.count() / 1000) + " s; ending without waiting");
  }
  if (log_) log_->sync();
  return stuck_.empty();
}

}  // namespace morvat
