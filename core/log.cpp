#include "core/log.hpp"

#include <memory>
#include <mutex>

namespace morvat {

namespace {
std::mutex g_sink_mutex;
std::shared_ptr<const LogSink> g_sink;  // replaced whole; readers take a copy of the pointer
}  // namespace

const char* log_level_name(LogLevel level) {
  static const char* const kNames[] = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  int i = static_cast<int>(level);
  return (i >= 0 && i <= 5) ? kNames[i] : "OFF";
}

void set_log_sink(LogSink sink) {
  auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lk(g_sink_mutex);
  g_sink = std::move(next);
}

void log_record(LogLevel level, std::string_view target, std::string_view msg) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lk(g_sink_mutex);
    sink = g_sink;
  }
  if (!sink) return;
  try {
    (*sink)(level, target, msg);
  } catch (...) {
    // A record that cannot be written is lost; the program goes on.
  }
}

}  // namespace morvat
