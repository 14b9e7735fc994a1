// The device settings commands: settings_get, settings_set.
#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "state/settings_json.hpp"
#include "state/settings_writer.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {
// One level of wrapping: the page sends {"settings":{...}}, so arguments of null fail with
// "missing field `settings`".
struct SettingsArgs {
  Settings settings;
};
}  // namespace
// Stands outside the unnamed namespace because a specialization must be declared in a scope
// enclosing its template, and before settings_set first uses it.
template <>
struct RecordSpec<SettingsArgs> {
  static constexpr std::string_view name = "SettingsArgs";
  static constexpr auto fields = std::make_tuple(field("settings", &SettingsArgs::settings));
};

namespace {

CommandResult settings_get(CommandContext& ctx) {
  return device_settings_json(ctx.state.core->current_settings());
}

CommandResult settings_set(CommandContext& ctx) {
  auto args = read_command_args<SettingsArgs>(ctx);
  if (!args) return err(std::move(args).error());
  // The answer is built from what the save returns, not from the arguments, and an error leaves
  // through the same path with its own code.
  auto saved = set_device_settings(ctx.state, args->settings);
  if (!saved) return err(std::move(saved).error());
  return device_settings_json(*saved);
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  table.add({"settings_get", CommandMode::Sync, settings_get});
  table.add({"settings_set", CommandMode::Async, settings_set});
}

}  // namespace morvat
