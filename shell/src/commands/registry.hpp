#pragma once
// One register function per command family (commands/{family}.cpp); command_table() in
// registry.cpp calls each of them once.
namespace morvat {

class CommandTable;

}  // namespace morvat
