#pragma once
// The diagnostics commands: diagnostics_snapshot answers the snapshot (diagnostics_snapshot.hpp);
// diagnostics_export writes it as a new file in the diagnostics folder, shows the file in the
// file manager and answers {"path"}. Neither reads its argument record.
#include <filesystem>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// Gathers what the collector cannot read itself, in this order: the printer list (a failure
// becomes {"error": code}), the web engine's version, the session store's name and whether a
// session cookie is held; then reads the clock and runs collect_diagnostics. Runs on a pool
// thread (it waits for the spooler, the store and files).
Json build_diagnostics_snapshot(const ShellState& state);

// Writes the snapshot in the pretty layout (dump_pretty) as "morvat-diagnostics-{n}.json", n the
// clock's milliseconds when the write starts (0 before 1970), through write_new_file: the file
// appears whole or not at all and never replaces another; a taken name gives
// "morvat-diagnostics-{n}-1.json", "-2", ... The folder is never created. Answers the path
// (the diagnostics folder joined with the name); IO_ERROR with the system's text otherwise.
Result<std::filesystem::path, IpcError> write_diagnostics_file(const ShellCore& core,
                                                               const Json& snapshot);

}  // namespace morvat
