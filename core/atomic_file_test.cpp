#include "core/atomic_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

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
  AtomicFileTest() {
    char tmpl[] = "/tmp/morvat-atomic-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~AtomicFileTest() override { fs::remove_all(dir_); }
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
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
  auto s = write_file_atomically(dir_ / "settings.json", "new");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind(), CoreErrorKind::IoError);
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json" / "inside"));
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
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Json j = Json::object();
        j["writer"] = t;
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
        if (text) ASSERT_TRUE(parse_json_strict(*text).ok());
      }
    });
  }
  for (auto& w : writers) w.join();
  for (auto& r : readers) r.join();
  EXPECT_TRUE(parse_json_strict(read(target)).ok());
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace morvat
