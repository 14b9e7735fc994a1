#include "commands/registry.hpp"

#include "commands/api.hpp"
#include "dispatcher.hpp"

namespace morvat {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    // Each command family adds its register call here when its bodies exist.
    register_api_commands(t);
    return t;
  }();
  return table;
}

}  // namespace morvat
