#pragma once
// The command table: every command of the shell, by name. Each family registers its commands in
// commands/{family}.cpp through its register function; command_table() in registry.cpp calls
// each of them once.
namespace morvat {

class CommandTable;

// Built once, on first use; read-only afterwards (safe from any thread).
const CommandTable& command_table();

void register_app_commands(CommandTable& table);
void register_settings_commands(CommandTable& table);
void register_printer_commands(CommandTable& table);
void register_store_commands(CommandTable& table);
void register_api_commands(CommandTable& table);
void register_activation_commands(CommandTable& table);
void register_print_commands(CommandTable& table);
void register_print_raster_command(CommandTable& table);
void register_diagnostics_commands(CommandTable& table);
void register_update_commands(CommandTable& table);

}  // namespace morvat
