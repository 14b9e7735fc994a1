// The application commands: app_state, app_set_busy, app_exit, open_web.
#include "commands/registry.hpp"
#include "core/text.hpp"
#include "dispatcher.hpp"
#include "state/app_state.hpp"
#include "ports/hooks.hpp"

namespace morvat {

namespace {  // argument records of this file only
struct BusyArgs {
  // Only a starting value: a record without the field is refused, not read as false.
  bool busy = false;
};
enum class OpenWebTarget { OwnerConsole, Signup, Home };
struct OpenWebArgs {
  OpenWebTarget target = OpenWebTarget::Home;
};
}  // namespace

template <>
struct RecordSpec<BusyArgs> {
  static constexpr std::string_view name = "BusyArgs";
  static constexpr auto fields = std::make_tuple(field("busy", &BusyArgs::busy));
};
template <>
struct EnumSpec<OpenWebTarget> {
  static constexpr std::string_view name = "OpenWebTarget";
  // The texts are the JSON spellings, and their order is the order listed in the error for an
  // unknown variant.
  static constexpr std::pair<std::string_view, OpenWebTarget> values[] = {
      {"owner_console", OpenWebTarget::OwnerConsole},
      {"signup", OpenWebTarget::Signup},
      {"home", OpenWebTarget::Home}};
};
template <>
struct RecordSpec<OpenWebArgs> {
  static constexpr std::string_view name = "OpenWebArgs";
  static constexpr auto fields = std::make_tuple(field("target", &OpenWebArgs::target));
};

namespace {

// Reads no arguments, so whatever the caller passes is ignored.
CommandResult app_state(CommandContext& ctx) {
  AppState s = build_app_state(*ctx.state.core, ctx.state.core->now_ms());
  return app_state_json(s);
}

CommandResult app_set_busy(CommandContext& ctx) {
  auto args = read_command_args<BusyArgs>(ctx);
  if (!args) return err(std::move(args).error());
  // app_exit reads this flag and refuses to quit while it is true. The previous value returned by
  // the exchange is not needed.
  ctx.state.core->busy.exchange(args->busy, std::memory_order_seq_cst);
  return Json(nullptr);
}

CommandResult app_exit(CommandContext& ctx) {
  if (ctx.state.core->busy.load()) return err(new_ipc_error(codes::kBusy, messages::kBusy));
  if (ctx.state.hooks && ctx.state.hooks->app) ctx.state.hooks->app->request_exit(0);
  return Json(nullptr);
}

// The page picks one of three fixed targets and never supplies an address; the origin comes from
// the configuration.
CommandResult open_web(CommandContext& ctx) {
  auto args = read_command_args<OpenWebArgs>(ctx);
  if (!args) return err(std::move(args).error());
  const std::string& origin = ctx.state.core->config.web_origin;
  std::string url;
  switch (args->target) {
    case OpenWebTarget::Home: url = origin + "/"; break;
    case OpenWebTarget::Signup: url = origin + "/signup"; break;
    case OpenWebTarget::OwnerConsole: {
      std::optional<std::string> code;
      {
        // Copies the code inside its own scope, so the store lock is released before the browser
        // is started.
        auto slot = ctx.state.core->lock_store();
        if (slot->activation) code = slot->activation->branch_code;
      }
      if (!code) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
      // Encoding keeps the code within one path segment: "Cairo 1/Z" becomes "Cairo%201%2FZ", so
      // its slash cannot split the path.
      url = origin + "/branches/" + percent_encode(*code);
      break;
    }
  }
  Opener* opener = ctx.state.hooks ? ctx.state.hooks->opener.get() : nullptr;
  if (!opener) {
    return err(new_ipc_error(codes::kInternal, "the browser could not be opened: no opener"));
  }
  if (auto s = opener->open_url(url); !s) {
    return err(new_ipc_error(codes::kInternal, "the browser could not be opened: " + s.error()));
  }
  return Json(nullptr);
}

}  // namespace

// No pool is named here, so these commands get the default one, CommandPool::Commands.
void register_app_commands(CommandTable& table) {
  table.add({"app_state", CommandMode::Async, app_state});
  table.add({"app_set_busy", CommandMode::Sync, app_set_busy});
  table.add({"app_exit", CommandMode::Sync, app_exit});
  table.add({"open_web", CommandMode::Sync, open_web});
}

}  // namespace morvat
