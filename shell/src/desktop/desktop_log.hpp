#pragma once
// Log lines of the desktop shell: level, target ("morvat_pos::lifecycle") and message.
#include <string>
#include <string_view>

namespace morvat {

enum class DesktopLogLevel { Error, Warn, Info, Debug };

void desktop_log(DesktopLogLevel level, std::string_view target, std::string_view message);

}  // namespace morvat
