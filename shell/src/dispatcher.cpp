/*
 * Looks up a page's call by command name, runs the command's body and answers the page through the
 * call's responder. Sync commands run on the calling thread, the others as a task on the network
 * or the command pool. Each accepted call has one shared Settlement, which lets just one answer
 * through and rejects the call if its task is discarded unrun. Exceptions from a body become error
 * answers. The table must outlive the posted tasks, which keep a pointer to their spec.
 */
#include "dispatcher.hpp"

#include <atomic>
#include <exception>
#include <stdexcept>

#include "state/shell_state.hpp"
#include "task_pool.hpp"

namespace morvat {

void CommandTable::add(CommandSpec spec) {
  // Copied first, because the spec that holds the name is moved in the same emplace call.
  std::string name = spec.name;
  if (!specs_.emplace(std::move(name), std::move(spec)).second) {
    throw std::logic_error("command registered twice");
  }
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(specs_.size());
  for (const auto& [name, spec] : specs_) out.push_back(name);
  return out;
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = specs_.find(name);
  return it == specs_.end() ? nullptr : &it->second;
}

Result<Json, IpcError> args_json(const CallBody& body) {
  if (body.binary) return err(new_ipc_error(codes::kInvalidInput, messages::kArgumentsNotObject));
  auto parsed = parse_json_strict(body.data);
  if (!parsed) return err(new_ipc_error(codes::kInvalidInput, messages::kArgumentsNotObject));
  return std::move(parsed).value();
}

// Unlike the overload without a command, a parse failure here names the command and the parser's
// reason; a binary body gets the same fixed message in both.
Result<Json, IpcError> args_json(const CallBody& body, std::string_view command) {
  if (body.binary) return err(new_ipc_error(codes::kInvalidInput, messages::kArgumentsNotObject));
  auto parsed = parse_json_strict(body.data);
  if (!parsed) return err(invalid_args(command, parsed.error()));
  return std::move(parsed).value();
}

IpcError invalid_args(std::string_view command, std::string_view reason) {
  std::string msg(command);
  msg += ": ";
  msg += reason;
  return new_ipc_error(codes::kInvalidInput, std::move(msg));
}

std::string unknown_command_rejection(std::string_view name) {
  // The result is JSON text, so the quotes are part of it: for `foo` it is "Command foo not found"
  // with them.
  return dump_compact(Json("Command " + std::string(name) + " not found"));
}

namespace {

// Settles the page's promise exactly once. A call whose task is destroyed before it ran (the
// pool stopped) is still answered, so no promise of the page is left pending.
class Settlement {
 public:
  explicit Settlement(Responder r) : respond_(std::move(r)) {}
  // Runs when the last shared reference goes. After a normal answer done_ is set and nothing is
  // sent.
  ~Settlement() {
    if (!done_.load()) reject(background_task_failed("the task was dropped before it ran"));
  }
  Settlement(const Settlement&) = delete;
  Settlement& operator=(const Settlement&) = delete;

  void answer(const CommandResult& result) {
    if (result.ok()) {
      settle(true, dump_compact(result.value()));
    } else {
      reject(result.error());
    }
  }

 private:
  void reject(const IpcError& e) { settle(false, dump_compact(ipc_error_to_json(e))); }
  void settle(bool ok, std::string text) {
    // The exchange is atomic, so of two threads settling at once exactly one sees false and goes
    // on to the responder.
    if (done_.exchange(true)) return;
    if (respond_) respond_(ok, std::move(text));
  }

  Responder respond_;
  std::atomic<bool> done_{false};
};

// Nothing thrown by a body leaves this function, so it reaches neither the page's caller nor a
// pool thread, and the page gets an error it can show.
CommandResult run_body(const CommandSpec& spec, ShellState& state, const PageCall& call) {
  CommandContext ctx{state, call.name, call.body, call.window_label};
  try {
    return spec.body(ctx);
  } catch (const std::exception& e) {
    return err(background_task_failed(e.what()));
  } catch (...) {
    return err(background_task_failed("unknown exception"));
  }
}

}  // namespace

bool dispatch_command(const CommandTable& table, ShellState& state, TaskPool& pool,
                      PageCall call) {
  return dispatch_command(table, state, CommandPools{pool, pool}, std::move(call));
}

bool dispatch_command(const CommandTable& table, ShellState& state, const CommandPools& pools,
                      PageCall call) {
  const CommandSpec* spec = table.find(call.name);
  // False means that nothing ran and the responder was not called, so the caller has to answer the
  // page itself.
  if (!spec) return false;
  // Only the responder is moved out of the call; its name, body and window label are still needed
  // by run_body.
  auto settlement = std::make_shared<Settlement>(std::move(call.respond));
  if (spec->mode == CommandMode::Sync) {
    settlement->answer(run_body(*spec, state, call));
    return true;
  }
  // The task owns a copy of the shared state's references, so the state outlives it.
  TaskPool& pool = spec->pool == CommandPool::Network ? pools.network : pools.commands;
  // If the pool discards the task, the captured settlement goes with it and its destructor rejects
  // the promise. The function still returns true, since the call has been answered.
  pool.post([spec, state, call = std::move(call), settlement]() mutable {
    settlement->answer(run_body(*spec, state, call));
  });
  return true;
}

}  // namespace morvat
