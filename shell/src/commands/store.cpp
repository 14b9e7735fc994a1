/*
 * Gives every name in kStoreCommandNames one shared body, which passes its own name and parsed
 * arguments to run_store_command. That function stamps the time on an enqueue, then runs the
 * command in the core while holding the store lock. store_backup stands apart: it reads no
 * arguments and answers null on success.
 */
#include "commands/store.hpp"

#include "core/store/store_commands.hpp"
#include "dispatcher.hpp"
#include "maintenance.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {

constexpr std::string_view kEnqueue = "store_outbox_enqueue_batch";

Result<Json, IpcError> run_store_command_blocking(ShellCore& core, std::string_view command, Json args) {
  // `slot` keeps the lock until the function returns, so the store that is checked here is the one
  // the command runs on.
  auto slot = core.lock_store();
  if (!slot->store) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
  // The time is read with the lock already held, so waiting for the lock does not make it stale.
  auto r = execute_store_command(*slot->store, command, std::move(args),
                                 core.now_ms());
  if (!r) return err(ipc_error_from_core(std::move(r).error()));
  return std::move(r).value();
}

CommandResult store_command_body(CommandContext& ctx) {
  auto args = args_json(ctx.body);
  if (!args) return err(std::move(args).error());
  return run_store_command(ctx.state.core, ctx.name, std::move(args).value());
}

}  // namespace

Result<Json, IpcError> run_store_command(std::shared_ptr<ShellCore> core, std::string_view command,
                                         Json args) {
  // Checked before "now" is set, since only an object can take the key.
  if (command == kEnqueue) {
    if (!args.is_object()) return err(invalid_args(kEnqueue, "arguments must be an object"));
    // The shell's clock always wins over a "now" the page sent.
    args["now"] = core->now_ms();
  }
  return run_store_command_blocking(*core, command, std::move(args));
}

void register_store_commands(CommandTable& table) {
  for (const char* name : kStoreCommandNames) {
    table.add({name, CommandMode::Async, store_command_body});
  }
  table.add({"store_backup", CommandMode::Async, [](CommandContext& ctx) -> CommandResult {
               auto written = write_backup(*ctx.state.core, ctx.state.core->now_ms());
               if (!written) return err(std::move(written).error());
               return Json(nullptr);
             }});
}

}  // namespace morvat
