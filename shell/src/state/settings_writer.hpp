#pragma once
// Saving the device settings and carrying out their side effects on the machine.
#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// settings.json in the app folder, written with write_file_atomically.
Status<CoreError> save_settings_file(const AppPaths& paths, const Settings& s);

// The body of settings_set after its arguments are read. Everything is checked before anything
// changes, and the machine ends up as the saved settings say:
//  1. the printer name rule (INVALID_INPUT "invalid input: printer_name is invalid");
//  2. with a printer: a fresh listing (its error as it comes) and the installed check
//     (PRINTER_NOT_FOUND);
//  3. one settings writer at a time from here on; the real autostart state is read
//     (INTERNAL "start with the system: {e}" when it cannot be);
//  4. settings.json is written, then the in-memory settings replaced;
//  5. autostart is switched when the real state differs from the new value; kiosk mode is
//     applied always;
//  6. a failing side effect undoes what 4 and 5 did (the old file and memory, the old autostart
//     state, the old kiosk mode) and answers INTERNAL "start with the system: {e}" or
//     "window: {e}".
// Answers the saved settings.
Result<Settings, IpcError> set_device_settings(ShellState& state, const Settings& next);

}  // namespace morvat
