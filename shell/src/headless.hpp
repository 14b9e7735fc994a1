#pragma once
// The shell without windows: the shared state loaded from an app folder, the two task pools
// and the dispatcher over the real command table. The command-line host runs on it.
#include <filesystem>
#include <memory>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "dispatcher.hpp"
#include "state/shell_state.hpp"
#include "task_pool.hpp"

namespace morvat {

class HeadlessShell {
 public:
  // Creates the app folders under `root` and loads the state the way start-up does.
  static Result<std::unique_ptr<HeadlessShell>, IpcError> open(const std::filesystem::path& root);

  // Hands the call to the dispatcher; false for an unknown name (the call is not answered).
  bool dispatch(PageCall call);

  ShellState& state() { return state_; }

  ~HeadlessShell();

 private:
  explicit HeadlessShell(ShellState state);

  ShellState state_;
  // Declared last: destroyed first, so no task outlives the state it works on.
  TaskPool command_pool_;
  TaskPool network_pool_;
};

}  // namespace morvat
