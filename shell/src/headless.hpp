#pragma once
// The shell without windows: the shared state loaded from an app folder the way start-up does
// (folders, log file, settings and activation), the two task pools and the dispatcher over the
// real command table. The command-line host runs on it.
//
// Its hooks: an exit request is recorded (exit_requested); kiosk mode is recorded in memory
// (kiosk); URLs open with xdg-open (a test build writes them, one a line, to the file named by
// MORVAT_OPEN_LOG instead when that is set); autostart is the user's XDG autostart entry for the
// desktop program beside this one; printers come from the user's CUPS server.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "dispatcher.hpp"
#include "logging.hpp"
#include "state/shell_state.hpp"
#include "task_pool.hpp"

namespace morvat {

class HeadlessShell {
 public:
  static Result<std::unique_ptr<HeadlessShell>, IpcError> open(const std::filesystem::path& root);

  // Hands the call to the dispatcher; false for an unknown name (the call is not answered).
  bool dispatch(PageCall call);

  ShellState& state() { return state_; }
  std::optional<int> exit_requested() const;
  std::optional<bool> kiosk() const;

  ~HeadlessShell();

 private:
  HeadlessShell(ShellState state, std::shared_ptr<LogFile> log);

  std::shared_ptr<LogFile> log_;
  ShellState state_;
  // Declared last: destroyed first, so no task outlives the state it works on.
  TaskPool command_pool_;
  TaskPool network_pool_;
};

}  // namespace morvat
