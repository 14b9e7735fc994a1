#include "commands/registry.hpp"

#include "dispatcher.hpp"

namespace morvat {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    // Each command family adds its register call here when its bodies exist.
    register_app_commands(t);
    register_settings_commands(t);
    register_printer_commands(t);
    register_store_commands(t);
    register_api_commands(t);
    register_activation_commands(t);
    register_print_commands(t);
    register_print_raster_command(t);
    register_diagnostics_commands(t);
    register_update_commands(t);
    return t;
  }();
  return table;
}

}  // namespace morvat
