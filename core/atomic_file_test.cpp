/*
 * Runs the whole-file writers and the reader against real files in a fresh folder under /tmp,
 * which the fixture makes for each test and removes afterwards. Besides checking contents, the
 * tests count the folder's entries: temporary files are made beside their target, so one left
 * behind shows up as an extra entry. Failures are provoked with the file system itself, and in the
 * last test with a size limit set in a forked child, so that the test process keeps its own
 * limits.
 */
#include "core/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/json.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the six X's, so the template must be a writable array and
  // not a string literal.
  AtomicFileTest() {
    char tmpl[] = "/tmp/morvat-atomic-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~AtomicFileTest() override { fs::remove_all(dir_); }
  // Reads through a plain stream and not through read_file_if_exists, so a fault in that reader
  // cannot hide one in a writer.
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Counts one level only, names with a leading dot included, which is what makes a leftover
  // ".{name}.tmp-..." visible.
  size_t entries() {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, WritesCreateFoldersAndReplace) {
  fs::path target = dir_ / "a" / "b" / "settings.json";
  ASSERT_TRUE(write_file_atomically(target, "one").ok());
  ASSERT_TRUE(write_file_atomically(target, "two").ok());
  EXPECT_EQ(read(target), "two");
  EXPECT_EQ(read_file_if_exists(target).value(), std::optional<std::string>("two"));
  EXPECT_EQ(read_file_if_exists(dir_ / "missing").value(), std::nullopt);
  EXPECT_EQ(write_file_atomically("settings.json", "x").error(),
            CoreError::invalid_input("path has no parent directory"));
}

TEST_F(AtomicFileTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A non-empty folder in the target's place: the rename fails.
  fs::create_directories(dir_ / "settings.json" / "inside");
  // A file cannot be renamed over a folder, so this failure comes after the temporary file is
  // written and tests its removal.
  auto s = write_file_atomically(dir_ / "settings.json", "new");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind(), CoreErrorKind::IoError);
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json" / "inside"));
  // The one entry is the settings.json folder itself; a forgotten temporary file would make it 2.
  EXPECT_EQ(entries(), 1u);

  // A parent that is a file: the folder cannot be made.
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_EQ(write_file_atomically(dir_ / "plain" / "f.json", "x").error().kind(),
            CoreErrorKind::IoError);
}

TEST_F(AtomicFileTest, ConcurrentWritersNeverMix) {
  const fs::path target = dir_ / "settings.json";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it while the thread runs; target is shared by
    // reference and outlives the threads, which are joined below.
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Json j = Json::object();
        j["writer"] = t;
        // Each writer has its own letter and length, from 4096 times "a" for writer 0 to 4796
        // times "h" for writer 7, so two writes mixed in one file would not form one whole JSON
        // text.
        j["pad"] = std::string(4096 + t * 100, 'a' + t);
        ASSERT_TRUE(write_file_atomically(target, dump_compact(j)).ok());
      }
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto text = read_file_if_exists(target).value();
        // A reader may run before the first rename, so an absent file is accepted here, but a
        // partial one is not.
        if (text) ASSERT_TRUE(parse_json_strict(*text).ok());
      }
    });
  }
  for (auto& w : writers) w.join();
  for (auto& r : readers) r.join();
  EXPECT_TRUE(parse_json_strict(read(target)).ok());
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

std::string numbered(unsigned k) { return k == 0 ? "r.json" : "r-" + std::to_string(k) + ".json"; }

TEST_F(AtomicFileTest, NewFilesTakeTheFirstFreeNameAndNeverReplace) {
  std::ofstream(dir_ / "r.json") << "kept";
  // r.json is taken, so the first call moves on to k = 1; the second finds both names taken and
  // gets k = 2.
  auto a = write_new_file(dir_, numbered, "one");
  auto b = write_new_file(dir_, numbered, "two");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, dir_ / "r-1.json");
  EXPECT_EQ(*b, dir_ / "r-2.json");
  EXPECT_EQ(read(dir_ / "r.json"), "kept");
  EXPECT_EQ(read(*b), "two");
  EXPECT_EQ(entries(), 3u);

  // The folder is never made.
  auto missing = write_new_file(dir_ / "gone", numbered, "x");
  ASSERT_FALSE(missing);
  // io_error adds its own "file system error: " prefix, so only the system's text is given here.
  EXPECT_EQ(missing.error(), CoreError::io_error("No such file or directory"));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(AtomicFileTest, AWriteThatFailsHalfWayLeavesNoFileBehind) {
  // A child process whose files may not grow past 64 KiB writes 1 MiB: the write stops part of
  // the way through with EFBIG, as on a full disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process; once it is ignored, the write past the limit returns an
    // error that the code under test can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_new_file(dir_, numbered, std::string(1 << 20, 'x'));
    // The exit status carries the result to the parent. _exit runs no destructors, so the child
    // does not delete the folder that the parent checks next.
    _exit(!written && written.error().kind() == CoreErrorKind::IoError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(entries(), 0u);  // neither a final name nor the temporary file
}

}  // namespace
}  // namespace morvat
