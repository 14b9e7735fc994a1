#pragma once
// The one entry for log records of every module, core and shell alike. Records go to the sink
// that the program installs (the JSON-line log file, shell/src/logging.hpp); with no sink
// installed they are dropped. Never throws, from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace morvat {

// Numbered as the level-name table: 0 "OFF" is never a record's level.
enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

const char* log_level_name(LogLevel level);

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view msg)>;

// Installs (or, with an empty function, removes) the sink. Call before threads start logging.
void set_log_sink(LogSink sink);

void log_record(LogLevel level, std::string_view target, std::string_view msg);
inline void log_error(std::string_view target, std::string_view msg) {
  log_record(LogLevel::Error, target, msg);
}
inline void log_warn(std::string_view target, std::string_view msg) {
  log_record(LogLevel::Warn, target, msg);
}
inline void log_info(std::string_view target, std::string_view msg) {
  log_record(LogLevel::Info, target, msg);
}

// The program's own targets.
namespace log_targets {
inline constexpr const char* kApp = "morvat_pos";
inline constexpr const char* kLifecycle = "morvat_pos::lifecycle";
inline constexpr const char* kState = "morvat_pos::state";
inline constexpr const char* kActivation = "morvat_pos::state::activation";
inline constexpr const char* kHttpClient = "morvat_pos::http::client";
inline constexpr const char* kMaintenance = "morvat_pos::maintenance";
inline constexpr const char* kPrintWorker = "morvat_pos::printing::worker";
inline constexpr const char* kPrintWindow = "morvat_pos::printing::window";
inline constexpr const char* kPrintCommands = "morvat_pos::commands::print";
inline constexpr const char* kPrintRaster = "morvat_pos::commands::print_raster";
inline constexpr const char* kDiagnostics = "morvat_pos::commands::diagnostics";
inline constexpr const char* kUpdates = "morvat_pos::commands::updates";
}  // namespace log_targets

}  // namespace morvat
