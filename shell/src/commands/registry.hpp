#pragma once
// One register function per command family (commands/{family}.cpp); command_table() in
// registry.cpp calls each of them once.
namespace morvat {

class CommandTable;

void register_app_commands(CommandTable& table);
void register_settings_commands(CommandTable& table);
void register_printer_commands(CommandTable& table);
void register_store_commands(CommandTable& table);
void register_api_commands(CommandTable& table);
void register_activation_commands(CommandTable& table);
void register_print_commands(CommandTable& table);
void register_print_raster_command(CommandTable& table);

}  // namespace morvat
