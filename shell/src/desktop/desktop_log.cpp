/*
 * Writes log lines to stderr and drops Debug ones.
 */
#include "desktop/desktop_log.hpp"

#include <cstdio>
#include <string>

namespace morvat {

void desktop_log(DesktopLogLevel level, std::string_view target, std::string_view message) {
  if (level == DesktopLogLevel::Debug) return;
  // Indexed by the enum's value, so the order must match DesktopLogLevel.
  static const char* names[] = {"ERROR", "WARN", "INFO", "DEBUG"};
  std::string line = std::string(names[static_cast<int>(level)]) + " " + std::string(target) +
                     ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace morvat
