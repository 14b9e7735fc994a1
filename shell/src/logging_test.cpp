/*
 * Checks the line format, level thresholds, redaction, rotation and the handling of an unwritable
 * folder, using real files in a temporary directory. The manual clock stays at one instant, which
 * makes stamps and file names predictable and puts the long test's rotations in the same second,
 * so their counters are exercised too. That test logs through the shared sink and removes it
 * before reading the files.
 */
#include "logging.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/json.hpp"
#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using testing_support::ManualClock;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1'700'000'000'000;

// Declared before the log file in each test that uses it, so it is destroyed after it and removes
// the folder once the file is closed.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/morvat-log-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(LoggingTest, RecordFormatRedactsThenCuts) {
  // In the expected raw string, \n is a backslash and a letter: the line feed must come out
  // escaped, or one record would span two lines.
  EXPECT_EQ(format_log_record(1700000000123, LogLevel::Warn, "morvat_pos::state", "a\nb \"q\""),
            R"({"ts":1700000000123,"level":"WARN","target":"morvat_pos::state","msg":"a\nb \"q\""})");

  std::string arabic;
  for (int i = 0; i < 4100; ++i) arabic += "\xD8\xA8";  // 4100 two-byte letters
  auto line = parse_json_strict(format_log_record(1, LogLevel::Info, "t", arabic)).value();
  EXPECT_EQ(line["msg"].get<std::string>().size(), 8000u);  // 4000 characters, none split

  auto json = parse_json_strict(
                  format_log_record(1, LogLevel::Error, "t", R"({"password":1,"x":"y"})"))
                  .value();
  // The number is replaced by a string, so the message stays valid JSON, and the neighbouring
  // field is untouched.
  EXPECT_EQ(json["msg"], R"({"password":"[REDACTED]","x":"y"})");
}

TEST(LoggingTest, Thresholds) {
  EXPECT_TRUE(log_level_enabled(LogLevel::Info, "morvat_pos"));
  EXPECT_FALSE(log_level_enabled(LogLevel::Debug, "morvat_pos"));
  EXPECT_FALSE(log_level_enabled(LogLevel::Trace, "qt"));
  EXPECT_FALSE(log_level_enabled(LogLevel::Info, "curl"));
  EXPECT_FALSE(log_level_enabled(LogLevel::Info, "curl::connection_pool::x"));
  EXPECT_TRUE(log_level_enabled(LogLevel::Warn, "tls"));
  EXPECT_TRUE(log_level_enabled(LogLevel::Info, "curly"));  // not a sub-target
}

TEST(LoggingTest, RotationKeepsFiveAndNoSecretReachesAnyLine) {
  TempDir dir;
  // Each entry is the value carried by the message at the same index below.
  const std::vector<std::string> secrets = {"s3cr3t-cookie", "bearer-xyz", "pw-123", "tok-abc",
                                            "987654321", "host-val"};
  const std::vector<std::string> messages = {
      "Cookie: tovrel_session=s3cr3t-cookie",
      "Authorization: Bearer bearer-xyz",
      R"({"user":"u","password":"pw-123"})",
      R"(request {"accessToken": "tok-abc"} failed)",
      R"({"nested":{"pinCode":987654321}})",
      "set __Host-id=host-val; path=/",
  };
  auto file = install_file_logging(dir.path(), std::make_shared<ManualClock>(kNow), /*limit=*/512 * 1024);
  ASSERT_EQ(file->setup_error(), "");
  const std::string filler(400, 'x');
  size_t written = 0;
  int last = 0;
  // Six files of at most 512 KiB hold 3 MiB, less than the roughly 5 MiB logged here, so old
  // rotations have to be pruned.
  for (int i = 0; written < 5 * 1024 * 1024; ++i) {
    const std::string& m = messages[i % messages.size()];
    // The number after "#" lets the checks below detect a lost record.
    log_info("morvat_pos::state", "#" + std::to_string(i) + " " + m + " " + filler);
    last = i;
    // If this were written, the check that each level is INFO would fail.
    log_record(LogLevel::Debug, "morvat_pos::state", "dropped");
    written += m.size() + filler.size() + 80;
  }
  // Lines are handed to the system as they are written, so the files can be read although `file`
  // is still open.
  set_log_sink({});

  // The kept files hold one unbroken run of the newest records: the oldest were pruned.
  std::set<int> seen;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
  // The current file and five rotations.
  ASSERT_EQ(names.size(), 6u);
  ASSERT_EQ(names.count("morvat-pos.log"), 1u);
  for (const auto& name : names) {
    if (name != "morvat-pos.log") EXPECT_EQ(name.rfind("morvat-pos_", 0), 0u) << name;
    EXPECT_LE(fs::file_size(dir.path() / name), 512u * 1024) << name;
    for (const auto& line : lines_of(dir.path() / name)) {
      auto rec = parse_json_strict(line);
      ASSERT_TRUE(rec.ok()) << line;
      ASSERT_TRUE(rec->is_object());
      std::vector<std::string> keys;
      for (auto it = rec->begin(); it != rec->end(); ++it) keys.push_back(it.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"ts", "level", "target", "msg"}));
      EXPECT_EQ((*rec)["level"], "INFO");
      EXPECT_EQ((*rec)["ts"], kNow);
      std::string msg = (*rec)["msg"];
      // Skips the "#"; stoi stops at the space after the number.
      seen.insert(std::stoi(msg.substr(1)));
      for (const auto& s : secrets) ASSERT_EQ(line.find(s), std::string::npos) << line;
    }
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(*seen.rbegin(), last);
  // Distinct numbers without a gap: a run from 100 to 500 must give 401 entries.
  EXPECT_EQ(static_cast<int>(seen.size()), last - *seen.begin() + 1);
}

TEST(LoggingTest, AFullFileIsRotatedAtSetUpAndAnUnwritableFolderIsSurvived) {
  TempDir dir;
  {
    // The enclosing block closes the stream, so its 2000 bytes are in the file before LogFile
    // measures it.
    std::ofstream big(dir.path() / "morvat-pos.log");
    big << std::string(2000, 'a');
  }
  {
    // 2000 bytes are over the limit of 1000, so the constructor rotates before a line is written.
    LogFile f(dir.path(), std::make_shared<ManualClock>(kNow), 1000);
    EXPECT_EQ(f.setup_error(), "");
    f.write_line("new");
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
  // The rotated file is named after the clock's time, in UTC.
  EXPECT_EQ(names, (std::set<std::string>{"morvat-pos.log", "morvat-pos_2023-11-14_22-13-20.log"}));
  // The old content moved away whole with the rename; only the line written afterwards is here.
  EXPECT_EQ(lines_of(dir.path() / "morvat-pos.log"), std::vector<std::string>{"new"});

  // A log folder below a plain file cannot exist: records are lost, nothing throws.
  std::ofstream(dir.path() / "plain") << "x";
  LogFile broken(dir.path() / "plain" / "logs", std::make_shared<ManualClock>(kNow));
  EXPECT_NE(broken.setup_error(), "");
  // Tries to open the file again, fails again and returns without writing.
  broken.write_line("lost");
}

}  // namespace
}  // namespace morvat
