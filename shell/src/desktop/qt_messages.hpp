#pragma once

namespace morvat {

// Routes Qt's messages (the engine's and the page's console among them) to the log file, under
// their category as target ("js", "qt.webenginecontext", "default"). Installed once the log
// file exists; before that Qt keeps writing to standard error.
void route_qt_messages_to_log();

}  // namespace morvat
