#pragma once
// Which window may call which command, checked before a call reaches the dispatcher.
//
// The main window may call every command of the shell except the print window's answers; the
// print window only its two answers (ready, failed); print_window_raster is granted to no
// window on this platform. Both windows may listen to events; neither may emit one. A window
// with any other label may call nothing.
#include <string>
#include <string_view>
#include <vector>

namespace morvat {

// Every command name the permission lists know, in name order.
const std::vector<std::string_view>& permission_commands();

bool command_allowed(std::string_view window_label, std::string_view command);

// Whether a refused call is answered with the permission text (a known command, or a name of
// the framework's plugin form "plugin:...") rather than passed on as an unknown name.
bool is_permissioned_name(std::string_view command);

// "Command {name} not allowed by ACL" as a JSON string: the rejection of a refused call.
std::string acl_rejection(std::string_view command);

}  // namespace morvat
