#pragma once
// The log file: every record of the program (and of the libraries routed here) becomes one
// JSON line {"ts","level","target","msg"} in logs/morvat-pos.log.
//
// Rules:
//  - records of level INFO and above are written; the libraries' noisy targets (see
//    kQuietLibraryTargets, each with its "::" sub-targets) only from WARN; DEBUG and TRACE never;
//  - the message is redacted (redact_for_log) and then cut to 4000 characters;
//  - a file that would grow past the limit (2 MiB) is first renamed to
//    morvat-pos_{UTC YYYY-MM-DD_HH-MM-SS}[_N].log and a new file begun; five rotated files are
//    kept. A line longer than the limit is still written whole into an empty file;
//  - writes, size accounting and rotation are serialised, so lines never interleave;
//  - a folder or file that cannot be written never stops the program: the record is lost and
//    the file is opened again on the next record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/log.hpp"
#include "core/result.hpp"
#include "ports/clock.hpp"

namespace morvat {

inline constexpr uint64_t kLogFileLimit = 2'097'152;
inline constexpr size_t kLogKeptRotations = 5;
inline constexpr size_t kLogMessageChars = 4000;
inline constexpr const char* kLogFileName = "morvat-pos.log";

// Library targets that only log WARN and above: the Qt network stack, the HTTP client and TLS.
inline constexpr const char* kQuietLibraryTargets[] = {"curl", "curl::connection_pool", "tls"};

bool log_level_enabled(LogLevel level, std::string_view target);

// One line without its line feed: {"ts":…,"level":…,"target":…,"msg":…}.
std::string format_log_record(uint64_t ts_ms, LogLevel level, std::string_view target,
                              std::string_view message);

class LogFile {
 public:
  // Creates the folder, opens the file for appending, rotates a full file and prunes old
  // rotations. An error is reported but the object stays usable (it retries on each record).
  // `clock` stamps the lines and names the rotated files.
  LogFile(std::filesystem::path folder, std::shared_ptr<const Clock> clock,
          uint64_t limit = kLogFileLimit);
  ~LogFile();

  // The set-up's outcome: empty, or why the file could not be opened.
  const std::string& setup_error() const { return setup_error_; }

  void write_line(std::string_view line);  // adds "\n"
  // One record as a line stamped with the file's clock.
  void write_record(LogLevel level, std::string_view target, std::string_view msg);
  // Puts the lines written so far on the disk (each line is handed to the system whole as it
  // is written; this is for an exit that may be followed by a power cut).
  void sync();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  bool ensure_open();    // under m_
  void rotate();         // under m_
  void prune(size_t keep);  // under m_

  std::mutex m_;
  std::filesystem::path folder_;
  std::shared_ptr<const Clock> clock_;
  uint64_t limit_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string setup_error_;
};

// Installs the log file in `logs` as the sink of every record (log_record). Answers the set-up
// error text, if any; logging goes on being attempted either way.
std::shared_ptr<LogFile> install_file_logging(const std::filesystem::path& logs,
                                              std::shared_ptr<const Clock> clock,
                                              uint64_t limit = kLogFileLimit);

// For a library's own records (the desktop shell routes Qt's message handler here): the same
// thresholds, redaction and file as the program's records.
void log_library_record(LogLevel level, std::string_view target, std::string_view msg);

}  // namespace morvat
