#include "commands/activation.hpp"

#include <filesystem>
#include <system_error>

#include "core/activation.hpp"
#include "core/args.hpp"
#include "core/log.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/stats.hpp"
#include "core/text.hpp"
#include "core/store/store_errors.hpp"
#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "http/api_client.hpp"
#include "state/activation_file.hpp"
#include "state/app_state.hpp"
#include "state/store_open.hpp"

namespace morvat {

struct ActivationArgs {
  ActivationRecord activation;
};

template <>
struct RecordSpec<ActivationArgs> {
  static constexpr std::string_view name = "ActivationArgs";
  static constexpr auto fields = std::make_tuple(field("activation", &ActivationArgs::activation));
};

namespace {

namespace fs = std::filesystem;

bool unsettled(const std::string& status) {
  return status == "pending" || status == "syncing" || status == "unknown";
}

bool same_device(const ActivationRecord& held, const ActivationRecord& next) {
  return lowercase_ascii_text(held.device_id) == lowercase_ascii_text(next.device_id) &&
         held.branch_id == next.branch_id;
}

CommandResult answer_app_state(ShellCore& core) {
  return app_state_json(build_app_state(core, core.now_ms()));
}

// The switching and refreshing body of activation_set; the store lock is held throughout.
//
// activation.json is written before the previous store is closed: when the write fails,
// nothing has changed and the previous store stays open and in use.
Status<IpcError> set_activation_locked(ShellCore& core, StoreSlot& slot, const ActivationRecord& next,
                                       int64_t now) {
  if (auto intact = check_activation_intact(slot); !intact) return intact;
  if (slot.activation && slot.store && same_device(*slot.activation, next)) {
    // A new description of the device in force: no outbox check, the store stays open.
    if (auto w = write_activation_file(core.paths.root, next); !w) return err(ipc_error_from_core(w.error()));
    slot.activation = next;
    return Unit{};
  }
  if (auto settled = ensure_outbox_settled(core, slot); !settled) return settled;
  if (auto w = write_activation_file(core.paths.root, next); !w) return err(ipc_error_from_core(w.error()));
  release_device_store(slot);
  core.last_backup_at.exchange(0);
  if (auto failed = open_device_store(core.paths, slot, next, now)) log_error(log_targets::kState, *failed);
  return Unit{};
}

CommandResult activation_set(CommandContext& ctx) {
  auto args = read_command_args<ActivationArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  const int64_t now = core.now_ms();
  if (auto valid = validate_activation(args->activation); !valid) return err(ipc_error_from_core(valid.error()));
  {
    auto slot = core.lock_store();
    if (auto done = set_activation_locked(core, *slot, args->activation, now); !done) return err(done.error());
  }
  auto state = answer_app_state(core);
  if (state) core.print_wake.notify();
  return state;
}

// The clearing body; the store lock is held throughout. activation.json is deleted before the
// store is closed: when the delete fails, nothing has changed.
Status<IpcError> clear_activation_locked(const ShellCore& core, StoreSlot& slot) {
  if (auto intact = check_activation_intact(slot); !intact) return intact;
  if (auto settled = ensure_outbox_settled(core, slot); !settled) return settled;
  std::error_code ec;
  fs::remove(core.paths.root / kActivationFileName, ec);  // a missing file is no error
  if (ec) return err(ipc_error_from_core(core_error_from_io(ec)));
  release_device_store(slot);
  slot.activation.reset();
  slot.health = DatabaseHealth::not_activated();
  return Unit{};
}

CommandResult activation_clear(CommandContext& ctx) {
  ShellCore& core = *ctx.state.core;
  {
    auto slot = core.lock_store();
    if (auto done = clear_activation_locked(core, *slot); !done) return err(done.error());
  }
  // The session goes with the activation; the store lock is released by now.
  if (!ctx.state.api) return err(new_ipc_error(codes::kInternal, "HTTP client: not set up"));
  if (auto cleared = ctx.state.api->clear_session(); !cleared) return err(cleared.error());
  return answer_app_state(core);
}

}  // namespace

Status<IpcError> check_activation_intact(const StoreSlot& slot) {
  if (slot.health.kind == DatabaseHealth::Kind::ActivationDamaged)
    return err(new_ipc_error(codes::kActivationDamaged, slot.health.detail));
  return Unit{};
}

Status<IpcError> ensure_outbox_settled(const ShellCore& core, const StoreSlot& slot) {
  if (slot.store) {
    auto st = sql::Statement::prepare(
        slot.store->db(), "SELECT EXISTS (SELECT 1 FROM outbox WHERE status IN ('pending', 'syncing', 'unknown'))");
    if (!st) return err(ipc_error_from_core(core_error_from_sqlite(st.error())));
    auto row = st->step();
    if (!row) return err(ipc_error_from_core(core_error_from_sqlite(row.error())));
    auto exists = st->boolean(0);
    if (!exists) return err(ipc_error_from_core(core_error_from_sqlite(exists.error())));
    if (*exists) return err(ipc_error_from_core(CoreError::outbox_not_settled()));
    return Unit{};
  }
  if (!slot.activation) return Unit{};
  // The activation's store did not open: count its outbox in the file, read-only.
  auto path = device_store_path(core.paths.data, slot.activation->device_id);
  if (!path) return err(ipc_error_from_core(path.error()));
  std::error_code ec;
  (void)fs::status(*path, ec);
  if (ec) return Unit{};  // missing or inaccessible: nothing can be pending there
  auto counts = count_outbox_in_file(*path);
  if (!counts) return err(ipc_error_from_core(counts.error()));
  for (const auto& [status, n] : *counts)
    if (unsettled(status) && n >= 1) return err(ipc_error_from_core(CoreError::outbox_not_settled()));
  return Unit{};
}

void release_device_store(StoreSlot& slot) {
  if (auto store = std::move(slot.store)) {
    if (auto closed = close_device_store(std::move(store)); !closed) {
      log_warn(log_targets::kActivation, std::string("database close failed (") + core_error_code(closed.error()) +
                                             "): " + closed.error().message());
    }
  }
  slot.recovery.reset();
}

void register_activation_commands(CommandTable& table) {
  table.add({"activation_set", CommandMode::Async, activation_set});
  table.add({"activation_clear", CommandMode::Async, activation_clear});
}

}  // namespace morvat
