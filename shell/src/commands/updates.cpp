// The update commands: update_check and update_install. No argument record is read: whatever
// the page sends (an empty object, anything else, no JSON at all) is ignored.
#include "commands/registry.hpp"
#include "core/log.hpp"
#include "dispatcher.hpp"
#include "maintenance.hpp"
#include "ports/hooks.hpp"
#include "state/shell_state.hpp"
#include "state/store_open.hpp"
#include "updates/updater.hpp"

namespace morvat {

namespace {

// NETWORK "update server: {e}": every failure of the update component reaches the page so.
IpcError update_server_error(const std::string& text) {
  return new_ipc_error(codes::kNetwork, "update server: " + text);
}

Result<Updater, IpcError> build_updater(const ShellState& state) {
  const auto& channel = *state.core->config.updater;
  if (!state.updater) return err(update_server_error("the update component is not registered"));
  auto updater = Updater::build(channel.endpoint, channel.public_key, state.core->config.version, *state.updater);
  if (!updater) return err(update_server_error(updater.error()));
  return std::move(updater).value();
}

// {"configured","available"}: the result of update_check.
Json update_status_json(bool configured, const std::optional<Release>& release) {
  Json out = Json::object();
  out["configured"] = configured;
  if (!release) {
    out["available"] = nullptr;
    return out;
  }
  Json available = Json::object();
  available["version"] = release->version;
  available["notes"] = release->notes ? Json(*release->notes) : Json(nullptr);
  out["available"] = std::move(available);
  return out;
}

// Takes no lock, reads no busy flag, writes no backup and logs nothing of its own.
CommandResult update_check(CommandContext& ctx) {
  if (!ctx.state.core->config.updater) return update_status_json(false, std::nullopt);
  auto updater = build_updater(ctx.state);
  if (!updater) return err(std::move(updater).error());
  auto found = updater->check();
  if (!found) return err(update_server_error(found.error()));
  return update_status_json(true, *found);
}

// The twelve steps, in order; see the top of updates/updater.hpp and install_layout.hpp.
CommandResult update_install(CommandContext& ctx) {
  ShellCore& core = *ctx.state.core;
  // 1-2: no channel; busy. Nothing changed.
  if (!core.config.updater)
    return err(new_ipc_error(codes::kUpdatesNotConfigured, "this build has no update channel"));
  if (core.busy.load()) return err(new_ipc_error(codes::kBusy, messages::kBusy));

  // 3: the backup. Without an open store there is nothing to back up, and the install goes on.
  if (auto backup = write_backup(core, core.now_ms()); !backup && backup.error().code != codes::kNotActivated)
    return err(std::move(backup).error());

  // 4: the updater, and the place the package goes; nothing has been requested yet.
  const UpdateComponent* component = ctx.state.updater.get();
  if (component && !component->layout)
    return err(update_server_error("the program is not installed in a versioned folder"));
  auto updater = build_updater(ctx.state);
  if (!updater) return err(std::move(updater).error());

  // 5-6: looked up again, then the busy flag read again before anything is downloaded.
  auto found = updater->check();
  if (!found) return err(update_server_error(found.error()));
  if (!*found) return err(new_ipc_error(codes::kNotFound, "no update is available"));
  Release release = std::move(**found);
  if (core.busy.load()) return err(new_ipc_error(codes::kBusy, messages::kBusy));

  // 7-10: download, verify, install. Nothing is written before the signature holds.
  log_info(log_targets::kUpdates, "installing update " + release.version);
  auto package = updater->download(release);
  if (!package) return err(update_server_error(package.error()));
  if (auto verified = updater->verify(*package, release); !verified)
    return err(update_server_error(verified.error()));
  if (auto installed = install_version(*component->layout, release.version, *package, *component->writer);
      !installed)
    return err(update_server_error(installed.error()));

  // 11-12: the store closed, then the application restarted.
  if (auto failed = close_store(core)) log_warn(log_targets::kState, *failed);
  if (ctx.state.hooks && ctx.state.hooks->app) {
    ctx.state.hooks->app->restart();
  } else {
    log_error(log_targets::kUpdates, "update " + release.version + " installed, but nothing can restart the application");
  }
  return Json(nullptr);
}

}  // namespace

void register_update_commands(CommandTable& table) {
  table.add({"update_check", CommandMode::Async, update_check, CommandPool::Network});
  table.add({"update_install", CommandMode::Async, update_install, CommandPool::Network});
}

}  // namespace morvat
