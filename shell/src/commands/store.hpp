#pragma once
// The store command family: the nine store commands and store_backup.
//
// Every store command takes one road: the arguments as a JSON value (any JSON passes; only
// store_outbox_enqueue_batch requires an object and gets the shell's "now"), then, on the
// command pool, the store lock for the whole command, NOT_ACTIVATED without an open store,
// and the core dispatcher. A CoreError reaches the page with its code and text.
#include <memory>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace morvat {

class CommandTable;
class ShellCore;

void register_store_commands(CommandTable& table);

// What a store command answers; runs on the calling thread (a pool thread).
Result<Json, IpcError> run_store_command(std::shared_ptr<ShellCore> core, std::string_view command,
                                         Json args);

}  // namespace morvat
