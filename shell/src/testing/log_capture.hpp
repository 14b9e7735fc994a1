#pragma once
// A test helper: collects the program's log records, as "{LEVEL} {target} {message}" lines,
// while it lives (it installs the one log sink and removes it again).
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace morvat::testing_support {

class LogCapture {
 public:
  LogCapture() {
    set_log_sink([this](LogLevel l, std::string_view t, std::string_view m) {
      std::lock_guard lk(m_);
      lines_.push_back(std::string(log_level_name(l)) + " " + std::string(t) + " " + std::string(m));
    });
  }
  ~LogCapture() { set_log_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard lk(m_);
    return lines_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace morvat::testing_support
