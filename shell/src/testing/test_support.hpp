/*
 * Gives a test its own app folder for the length of a scope, and moves whole files to and from
 * strings. The file helpers open in binary mode, so bytes pass through without newline
 * translation.
 */
#pragma once
// Helpers for the shell's tests: a temporary app folder and whole-file reads and writes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "startup/app_folders.hpp"

namespace morvat::testing_support {

class TempAppFolder {
 public:
  TempAppFolder() {
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/morvat-app-XXXXXX";
    root_ = mkdtemp(tmpl);
    paths_ = create_app_folders(root_).value();
  }
  ~TempAppFolder() { std::filesystem::remove_all(root_); }
  const AppPaths& paths() const { return paths_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  AppPaths paths_;
};

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace morvat::testing_support
