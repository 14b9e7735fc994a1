#include "headless.hpp"

#include "startup/app_folders.hpp"
#include "startup/runtime_config.hpp"

namespace morvat {

HeadlessShell::HeadlessShell(ShellState state)
    : state_(std::move(state)), command_pool_("commands", 4), network_pool_("network", 4) {}

HeadlessShell::~HeadlessShell() = default;

Result<std::unique_ptr<HeadlessShell>, IpcError> HeadlessShell::open(
    const std::filesystem::path& root) {
  auto config = build_runtime_config(builtin_config(), MORVAT_VERSION);
  if (!config) return err(std::move(config).error());
  auto paths = create_app_folders(root);
  if (!paths) return err(std::move(paths).error());

  ShellState state;
  state.core = std::make_shared<ShellCore>(std::move(paths).value(), std::move(config).value(),
                                           Settings{}, false);
  return std::unique_ptr<HeadlessShell>(new HeadlessShell(std::move(state)));
}

bool HeadlessShell::dispatch(PageCall call) {
  return dispatch_command(command_table(), state_, CommandPools{command_pool_, network_pool_},
                          std::move(call));
}

}  // namespace morvat
