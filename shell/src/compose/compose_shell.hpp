#pragma once
// The composition root: the one place where the shell is put together from its parts, for both
// hosts (the desktop program and the command-line host). Ports (shell/src/ports/) meet their
// adapters (shell/src/platform/) here and nowhere else.
//
// compose_shell, in this order:
//  1. the app folders (root, data, diagnostics, logs): IO_ERROR when one cannot be made;
//  2. the log file in logs/, stamped by the shell's clock;
//  3. the back-end client: the libcurl transport, the session in the secret store, the cookie
//     jar restored from it (a test build also trusts MORVAT_TEST_CA_FILE);
//  4. the shared state from the app folder (settings, activation, the device store) with the
//     printer backend, the clock and the host's hooks;
//  5. the start line "Morvat POS {version} started; database: {health}";
//  6. the update component, only when the build has an update channel;
//  7. the two task pools (commands, network).
// The host then adds what only it has (the desktop: its windows) and calls start_loops().
//
// Exit is bounded by kShutdownGrace, counted from shutdown(): there the print worker is asked
// to stop and waited for until the deadline, the maintenance loop stops, the spooler threads
// are given until the same deadline to finish their submissions, and the device store is
// closed. The host then takes its windows down and calls finish_shutdown(): the pools are given
// what is left of the deadline, and the log is synced. No step waits past the deadline, so the
// exit takes the grace plus the store's close and the windows, whatever a print service does.
// A thread still in a call then (a frozen print service) owns what it uses, never holds the
// store lock, and is logged; finish_shutdown() answers false and the host must end the process
// without destroying the shell (desktop/run_app.cpp). Otherwise the destructor joins the pools.
//
// Background work joins ShellLoops and starts in start_loops(), which runs after the host's
// windows exist: the print worker needs the print window, reached through the PrintHost the
// host hands over there. The updater has no loop: the page's update watch drives it, and
// restarting is the host's (AppControl::restart).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "dispatcher.hpp"
#include "ports/clock.hpp"
#include "ports/host.hpp"
#include "ports/print_host.hpp"
#include "ports/printer_backend.hpp"
#include "ports/session_store.hpp"
#include "ports/window_pdf.hpp"
#include "state/shell_state.hpp"

namespace morvat {

class LogFile;
class MaintenanceLoop;
class PrintWorker;
class TaskPool;

enum class HostKind {
  Desktop,      // the desktop program: the start-with-the-system entry starts this program
  CommandLine,  // morvat-pos-cli: the entry starts the desktop program beside it
};

// The background loops a host runs. Each starts in start_loops() and stops in shutdown()
// before the store is closed.
struct ShellLoops {
  bool maintenance = false;   // the daily backup (maintenance.hpp)
  bool print_worker = false;  // the print worker (printing/worker.hpp); needs a PrintHost
};

struct ComposeOptions {
  HostKind host = HostKind::Desktop;
  std::filesystem::path app_folder;
  RuntimeConfig config;
  ShellLoops loops;
  // What only the host can lend: ending the application and the main window's kiosk mode.
  std::shared_ptr<AppControl> app;
  std::shared_ptr<WindowControl> window;
  // The version of the host's web engine (the desktop program's); none without one.
  std::optional<std::string> webview_version;
  // Adapters a test may replace; none: the platform's (system clock, secret store, CUPS).
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<SessionStore> session_store;
  std::shared_ptr<PrinterBackend> printer;
  // How the CUPS backend makes a window's page into a PDF (the desktop's web engine); none on
  // a host without windows.
  std::shared_ptr<WindowPdf> window_pdf;
};

// How long an exit waits for the shell's threads to end the calls they are in.
inline constexpr std::chrono::milliseconds kShutdownGrace{3'000};

class ComposedShell {
 public:
  ~ComposedShell();
  ComposedShell(const ComposedShell&) = delete;
  ComposedShell& operator=(const ComposedShell&) = delete;

  std::shared_ptr<ShellState> state() const { return state_; }

  // Hands a page's call to the dispatcher over the command table; false for an unknown name
  // (the call is then not answered).
  bool dispatch(PageCall call);
  // The same as a function for a window's bridge; the shell must outlive whoever holds it.
  std::function<bool(PageCall)> dispatcher();

  // Starts the loops the options named; once, after the host's windows exist. The print
  // worker runs only with a `print_host`.
  void start_loops(std::shared_ptr<PrintHost> print_host = nullptr);
  // Stops the loops and closes the device store (a close failure is logged); starts the
  // grace. Idempotent.
  void shutdown();
  // shutdown() if not done, then the pools until the grace's end, and the log synced. True: no
  // thread of the shell is left in a call. False: one is (logged at WARN); never destroy the
  // shell then, end the process. Idempotent (later calls answer the same).
  bool finish_shutdown();

 private:
  friend Result<std::unique_ptr<ComposedShell>, IpcError> compose_shell(ComposeOptions options);
  ComposedShell() = default;

  ShellLoops loops_;
  std::shared_ptr<LogFile> log_;
  std::shared_ptr<ShellState> state_;
  std::unique_ptr<TaskPool> command_pool_;
  std::unique_ptr<TaskPool> network_pool_;
  std::unique_ptr<MaintenanceLoop> maintenance_;
  std::unique_ptr<PrintWorker> print_worker_;
  bool loops_started_ = false;
  bool shut_down_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point deadline_;  // of the grace; set by shutdown()
  std::vector<std::string> stuck_;                   // what did not end by the deadline
};

// The desktop program that the start-with-the-system entry starts, for a host running from
// `self`: this program for the desktop host, "morvat-pos" beside it for the command-line host;
// in a versioned layout always R/current/bin/morvat-pos, never the running version's own path,
// so that after an update the next sign-in starts the new version.
std::filesystem::path autostart_program(HostKind host, const std::filesystem::path& self);

// See the top of this file. Errors: IO_ERROR (a folder), INTERNAL "HTTP client: {e}".
Result<std::unique_ptr<ComposedShell>, IpcError> compose_shell(ComposeOptions options);

}  // namespace morvat
