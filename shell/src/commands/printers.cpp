// printers_list: the installed printers, default first. Needs no activated device and reads no
// arguments.
#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "ports/printer_backend.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {

CommandResult printers_list(CommandContext& ctx) {
  auto printers = list_printers(ctx.state.printer);
  if (!printers) return err(std::move(printers).error());
  return printer_list_json(*printers);
}

}  // namespace

void register_printer_commands(CommandTable& table) {
  table.add({"printers_list", CommandMode::Async, printers_list});
}

}  // namespace morvat
