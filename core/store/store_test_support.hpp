#pragma once
// Test helpers of the store tests: a fresh temporary folder and a store opened in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/store/open_store.hpp"
#include "core/store/sqlite.hpp"

namespace morvat::testing {

inline constexpr const char* kBranch = "branch-1";
inline constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A folder under the system temp folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("morvat-store-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A hyphenated UUID numbered n, for print job ids.
inline std::string print_job_id(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "6f1c2a34-0000-4000-8000-%012d", n);
  return buf;
}

inline OpenedStore open_test_store(const std::filesystem::path& folder, int64_t now,
                                   const char* device = kDevice) {
  auto r = open_store_file(folder, kBranch, device, now);
  if (!r) ADD_FAILURE() << "open failed: " << r.error();
  return std::move(r).value();
}

// Runs SQL that must succeed.
inline void must_exec(sqlite3* db, const std::string& sql) {
  auto r = sql::exec(db, sql);
  ASSERT_TRUE(r) << r.error().message << " in " << sql;
}

inline int64_t query_int(sqlite3* db, const std::string& sql) {
  auto st = sql::Statement::prepare(db, sql);
  EXPECT_TRUE(st) << sql;
  auto row = st->step();
  EXPECT_TRUE(row && *row) << sql;
  auto v = st->int64(0);
  EXPECT_TRUE(v) << sql;
  return v ? *v : -1;
}

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

}  // namespace morvat::testing
