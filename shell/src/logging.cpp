/*
 * Turns log records into JSON lines and appends them to a size-limited file that is rotated and
 * pruned. A record enters through the sink set by install_file_logging, passes the level filter,
 * is redacted, cut and formatted, and reaches write_line, which rotates first when the line would
 * not fit. The descriptor, the size and the rotation steps share one mutex, taken by the
 * constructor, write_line and sync; the private helpers expect it to be held. A descriptor of -1
 * means that the next record tries to open the file again.
 */
#include "logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/json.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStem = "morvat-pos";

// The size test demands at least one character after the separator: for the base "curl", "curl::x"
// matches, while "curly" and a bare "curl::" do not.
bool target_is_under(std::string_view target, std::string_view base) {
  if (target == base) return true;
  return target.size() > base.size() + 2 && target.substr(0, base.size()) == base &&
         target.substr(base.size(), 2) == "::";
}

std::string utc_stamp(int64_t now_ms) {
  std::time_t t = static_cast<std::time_t>(now_ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
  return buf;
}

// A rotated file's sort key: its time text and its counter (0 without one), so that
// "…_09_10" sorts after "…_09_2".
struct RotatedName {
  std::string name;
  std::string time;
  uint64_t counter;
};

// "morvat-pos_2023-11-14_22-13-20_2.log" gives the time "2023-11-14_22-13-20" and the counter 2. A
// name whose middle part does not fit this form keeps that part whole as its time, with counter 0,
// so it still counts as a rotation and can be pruned.
std::optional<RotatedName> parse_rotated(const std::string& name) {
  if (name == kLogFileName) return std::nullopt;
  const std::string prefix = std::string(kStem) + "_";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  std::string rest;
  for (std::string_view ending : {".log.bak", ".log"}) {
    if (name.size() > prefix.size() + ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      rest = name.substr(prefix.size(), name.size() - prefix.size() - ending.size());
      break;
    }
  }
  if (rest.empty()) return std::nullopt;
  RotatedName r{name, rest, 0};
  // "YYYY-MM-DD_HH-MM-SS" is 19 characters; a counter follows as "_N".
  if (rest.size() > 20 && rest[19] == '_') {
    std::string digits = rest.substr(20);
    // At most nine digits are accepted, so stoull below can neither overflow nor throw.
    if (!digits.empty() && digits.size() < 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      r.time = rest.substr(0, 19);
      r.counter = std::stoull(digits);
    }
  }
  return r;
}

// Oldest first: the stamp has a fixed width, so text order is time order. A folder that cannot be
// read ends the loop through `ec` and gives an empty or partial list.
std::vector<RotatedName> list_rotated(const fs::path& folder) {
  std::vector<RotatedName> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto r = parse_rotated(it->path().filename().string())) out.push_back(std::move(*r));
  }
  std::sort(out.begin(), out.end(), [](const RotatedName& a, const RotatedName& b) {
    return a.time != b.time ? a.time < b.time : a.counter < b.counter;
  });
  return out;
}

}  // namespace

bool log_level_enabled(LogLevel level, std::string_view target) {
  if (level == LogLevel::Debug || level == LogLevel::Trace) return false;
  for (const char* quiet : kQuietLibraryTargets) {
    if (target_is_under(target, quiet)) return level <= LogLevel::Warn;
  }
  return level <= LogLevel::Info;
}

std::string format_log_record(uint64_t ts_ms, LogLevel level, std::string_view target,
                              std::string_view message) {
  Json line = Json::object();
  line["ts"] = ts_ms;
  line["level"] = log_level_name(level);
  line["target"] = std::string(target);
  // Redaction comes first, because a cut could split a secret's pattern so that it is no longer
  // recognised.
  line["msg"] = truncate_chars(redact_for_log(message), kLogMessageChars);
  return dump_compact(line);
}

LogFile::LogFile(fs::path folder, std::shared_ptr<const Clock> clock, uint64_t limit)
    : folder_(std::move(folder)), clock_(std::move(clock)), limit_(limit) {
  std::lock_guard lk(m_);
  if (!ensure_open()) return;
  if (size_ >= limit_) rotate();
  prune(kLogKeptRotations);
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::ensure_open() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    setup_error_ = folder_.string() + ": " + ec.message();
    return false;
  }
  fs::path file = folder_ / kLogFileName;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) {
    setup_error_ = file.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Counts the bytes left by an earlier run or by a write that failed part-way, so the limit still
  // holds after reopening.
  size_ = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  fd_ = fd;
  setup_error_.clear();
  return true;
}

void LogFile::prune(size_t keep) {
  auto rotated = list_rotated(folder_);
  // Adding `keep` on the left avoids an unsigned underflow when there are fewer files; seven files
  // with keep 5 lose indexes 0 and 1, the oldest.
  for (size_t i = 0; i + keep < rotated.size(); ++i) {
    std::error_code ec;
    fs::remove(folder_ / rotated[i].name, ec);
  }
}

void LogFile::rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Makes room for the file about to be renamed: four kept and this one make five.
  prune(kLogKeptRotations - 1);
  // The new name sorts after every rotation of the same second that is still there.
  const std::string stamp = utc_stamp(clock_->now_ms());
  std::optional<uint64_t> highest;
  for (const auto& r : list_rotated(folder_)) {
    if (r.time == stamp) highest = std::max(highest.value_or(0), r.counter);
  }
  std::string name = std::string(kStem) + "_" + stamp;
  // A bare stamp counts as 0, so the second rotation in one second gets "_1"; after "_4" comes
  // "_5", even if lower numbers have been pruned.
  if (highest) name += "_" + std::to_string(*highest + 1);
  name += ".log";
  std::error_code ec;
  fs::rename(folder_ / kLogFileName, folder_ / name, ec);
  // Begins a new file after a successful rename, or continues the old one after a failed rename.
  ensure_open();
  if (!ec) prune(kLogKeptRotations);
}

void LogFile::write_line(std::string_view line) {
  std::string data(line);
  data += '\n';
  std::lock_guard lk(m_);
  if (!ensure_open()) return;
  // With a limit of 1000 and 990 bytes in the file, 9 characters and the line feed still fit; 10
  // characters cause a rotation.
  if (size_ > 0 && size_ + data.size() > limit_) {
    rotate();
    if (fd_ < 0) return;
  }
  size_t done = 0;
  // The system may take only part of the data, so each turn sends what is left.
  while (done < data.size()) {
    ssize_t w = ::write(fd_, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // The record is lost; reopen on the next one.
      ::close(fd_);
      fd_ = -1;
      return;
    }
    done += static_cast<size_t>(w);
  }
  size_ += done;
}

void LogFile::sync() {
  std::lock_guard lk(m_);
  if (fd_ >= 0) ::fdatasync(fd_);
}

void LogFile::write_record(LogLevel level, std::string_view target, std::string_view msg) {
  // A clock before 1970 is stamped 0; a negative value would wrap to a huge unsigned one.
  write_line(format_log_record(static_cast<uint64_t>(std::max<int64_t>(0, clock_->now_ms())), level,
                               target, msg));
}

std::shared_ptr<LogFile> install_file_logging(const fs::path& logs,
                                              std::shared_ptr<const Clock> clock, uint64_t limit) {
  auto file = std::make_shared<LogFile>(logs, std::move(clock), limit);
  // The sink's own pointer keeps the file open until the sink is replaced, even if the caller
  // drops the result.
  set_log_sink([file](LogLevel level, std::string_view target, std::string_view msg) {
    if (!log_level_enabled(level, target)) return;
    file->write_record(level, target, msg);
  });
  return file;
}

void log_library_record(LogLevel level, std::string_view target, std::string_view msg) {
  log_record(level, target, msg);
}

}  // namespace morvat
