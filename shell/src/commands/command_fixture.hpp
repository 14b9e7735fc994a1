/*
 * Runs a command the way a page call does and keeps what it did to the outside world, so a test
 * can check both. CommandFixture owns the fakes through shared pointers and puts the same ones
 * into the ShellState; a test sets a failure on them before a call and reads the recorded calls
 * after it. call() passes a PageCall to the dispatcher and blocks until the reply callback has
 * run. reload() replaces the core and the hooks record but keeps the folder, clock and fakes, so
 * files, recordings and failures carry over.
 */
#pragma once
// A shell state over a temporary app folder with fake hooks and a fake printer backend, and a
// way to call the real commands through the dispatcher and wait for the answer.
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "ports/printer_backend.hpp"
#include "ports/hooks.hpp"
#include "state/load_state.hpp"
#include "testing/test_support.hpp"
#include "task_pool.hpp"
#include "testing/manual_clock.hpp"

namespace morvat::testing_support {

class FakePrinters : public PrinterBackend {
 public:
  bool supports_printing() const override { return true; }
  Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const override {
    std::lock_guard lk(m_);
    // Counted before the failure check, so a listing that fails still adds one.
    ++listings;
    if (failure) return err(*failure);
    return printers;
  }
  // Mutable, like listings, because the interface makes the listing const.
  mutable std::mutex m_;
  std::vector<PrinterInfo> printers;
  std::optional<PrintError> failure;
  mutable int listings = 0;
};

class FakeHooks : public AppControl, public Opener, public WindowControl, public AutostartControl {
 public:
  void request_exit(int status) override { exit_status = status; }
  void restart() override { ++restarts; }
  Status<std::string> open_url(const std::string& url) override {
    if (open_failure) return err(*open_failure);
    opened.push_back(url);
    return Unit{};
  }
  // A failed reveal leaves no entry in revealed; open_url treats opened the same way.
  Status<std::string> reveal_file(const std::filesystem::path& file) override {
    std::lock_guard lk(m_);
    if (reveal_failure) return err(*reveal_failure);
    revealed.push_back(file);
    return Unit{};
  }
  // Records the attempt before the failure check, so a refused change still shows in kiosk_calls.
  Status<std::string> apply_kiosk(bool k) override {
    kiosk_calls.push_back(k);
    if (kiosk_failure) return err(*kiosk_failure);
    return Unit{};
  }
  Result<bool, std::string> is_enabled() override { return autostart; }
  // A failure is recorded as an attempt but leaves autostart, and so is_enabled, at its old value.
  Status<std::string> set_enabled(bool e) override {
    autostart_calls.push_back(e);
    if (autostart_failure) return err(*autostart_failure);
    autostart = e;
    return Unit{};
  }

  std::optional<int> exit_status;
  int restarts = 0;
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
  std::vector<std::filesystem::path> revealed;  // guarded by m_ (exports may run at once)
  std::optional<std::string> reveal_failure;
  std::vector<bool> kiosk_calls;
  std::optional<std::string> kiosk_failure;
  bool autostart = false;
  std::vector<bool> autostart_calls;
  std::optional<std::string> autostart_failure;

 private:
  std::mutex m_;
};

// What the page would receive: ok is false for a rejection by the command as well as for an
// unknown name, and text is the answer or the rejection.
struct Answer {
  bool ok;
  std::string text;
};

class CommandFixture {
 public:
  // The default member initialisers have already run when the body starts, so reload can use the
  // folder, the clock and the fakes.
  CommandFixture() : pool_("commands", 2) { reload(); }

  // Loads the state from the app folder again, as a new start would.
  void reload() {
    RuntimeConfig config;
    config.api_origin = "https://api.example.com";
    config.web_origin = "https://web.example.com";
    config.version = "1.2.3";
    state.core = load_state(app.paths(), config, true, clock);
    state.printer = printers;
    // webview_version is not filled in, and state.api is not touched here.
    auto h = std::make_shared<ShellHooks>();
    h->app = hooks;
    h->opener = hooks;
    h->window = hooks;
    h->autostart = hooks;
    state.hooks = h;
  }

  Answer call(const std::string& name, const std::string& json = "null") {
    // Shared because a std::promise cannot be copied and the reply lambda holds it by value. The
    // future has no time limit, and this local pointer outlives the wait, so a command that never
    // replies hangs the test instead of raising a broken promise.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    PageCall c{name, CallBody::json(json), "main",
               [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); }};
    // A name missing from the table gives its rejection text at once, without waiting on the
    // future.
    if (!dispatch_command(command_table(), state, pool_, std::move(c))) {
      return {false, unknown_command_rejection(name)};
    }
    return future.get();
  }

  TempAppFolder app;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000);
  std::shared_ptr<FakePrinters> printers = std::make_shared<FakePrinters>();
  std::shared_ptr<FakeHooks> hooks = std::make_shared<FakeHooks>();
  ShellState state;

 private:
  // Declared last, so it is destroyed first, while the state and the fakes that its tasks use
  // still exist.
  TaskPool pool_;
};

}  // namespace morvat::testing_support
