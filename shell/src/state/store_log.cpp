/*
 * Hands each log line to one sink shared by the whole process, or to standard error while none is
 * set, with a mutex guarding its replacement and its copying.
 */
#include "state/store_log.hpp"

#include <cstdio>
#include <mutex>

namespace morvat {

namespace {
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
StoreLogSink& sink() {
  static StoreLogSink s;
  return s;
}
}  // namespace

void set_store_log_sink(StoreLogSink s) {
  std::lock_guard lk(sink_mutex());
  sink() = std::move(s);
}

void store_log(const char* level, const char* target, const std::string& text) {
  // The copy is called after the lock is released, so a sink that itself logs or sets another sink
  // does not deadlock.
  StoreLogSink s;
  {
    std::lock_guard lk(sink_mutex());
    s = sink();
  }
  if (s) {
    s(level, target, text);
  } else {
    std::fprintf(stderr, "%s %s: %s\n", level, target, text.c_str());
  }
}

}  // namespace morvat
