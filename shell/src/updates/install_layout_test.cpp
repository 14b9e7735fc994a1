/*
 * Runs real installs in temporary folders and compares the whole tree before and after. Installed
 * builds a small layout with 0.3.2 running, make_zip supplies packages of 0.3.3, and snapshot
 * turns a tree into a set of strings, so one comparison shows extra, missing and altered entries
 * alike. FullDiskWriter stands in for the real writer to make a chosen write fail.
 */
#include "updates/install_layout.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "testing/update_fixtures.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Every path under `root` with its file type and, for files, its bytes: what a failed install
// must leave exactly as it was.
std::set<std::string> snapshot(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string line = fs::relative(it->path(), root).string();
    // Links are tested first, because is_regular_file follows them. The iterator does not descend
    // into linked folders, so R/current shows as the single line "R/current -> versions/0.3.2".
    if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) line += " = " + read_text(it->path());
    else line += "/";
    out.insert(line);
  }
  return out;
}

// R/versions/0.3.2 (the running version) and R/current -> versions/0.3.2, inside a sandbox
// folder so that anything written beside R shows too.
struct Installed {
  Installed() {
    root = sandbox.path() / "R";
    fs::create_directories(root / "versions" / "0.3.2" / "bin");
    write_text(root / "versions" / "0.3.2" / "bin" / "morvat-pos", "old program");
    fs::create_directory_symlink("versions/0.3.2", root / "current");
    // Detection needs the current link, so it comes after the link is made; value() ends the test
    // early if the layout is not recognised.
    layout = detect_versioned_layout(root / "versions" / "0.3.2" / "bin" / "morvat-pos").value();
  }
  TempDir sandbox;
  fs::path root;
  VersionedLayout layout;
};

// Fails the k-th write with a full disk.
class FullDiskWriter : public FileWriter {
 public:
  // k counts from 1, and a value such as -1 matches no call, which leaves a writer that just
  // counts.
  explicit FullDiskWriter(int k) : k_(k) {}
  Status<std::string> write_all(int fd, std::string_view data) override {
    // The failing call writes nothing; every other call goes to the real writer.
    if (++calls == k_) return err(std::string("No space left on device"));
    return posix_file_writer()->write_all(fd, data);
  }
  int calls = 0;

 private:
  int k_;
};

TEST(VersionedLayout, IsRecognisedOnlyWithVersionsAndACurrentLink) {
  Installed r;
  EXPECT_EQ(r.layout.root, r.root);
  EXPECT_EQ(r.layout.running, r.root / "versions" / "0.3.2");
  EXPECT_EQ(current_program(r.layout, "morvat-pos"), r.root / "current" / "bin" / "morvat-pos");
  // Three refusals, one condition each: a parent not named versions, a relative path, and a layout
  // whose current link has been removed.
  EXPECT_FALSE(detect_versioned_layout(r.root / "build" / "bin" / "morvat-pos"));
  EXPECT_FALSE(detect_versioned_layout("morvat-pos"));
  fs::remove(r.root / "current");
  EXPECT_FALSE(detect_versioned_layout(r.root / "versions" / "0.3.2" / "bin" / "morvat-pos"));
}

TEST(VersionedLayout, InstallAddsTheVersionBesideTheRunningOneAndMovesTheLink) {
  Installed r;
  // The pid in this name is not the test's own, so the cleanup has to match on the pattern.
  fs::create_directories(r.root / "versions" / ".0.3.1.partial-99999" / "bin");  // an interrupted install
  fs::create_directories(r.root / "versions" / "0.3.3");  // a stale copy of the version
  // The file makes the old folder non-empty, which a plain rename could not replace. Its absence
  // from the snapshot below shows that the folder was replaced and not merged.
  write_text(r.root / "versions" / "0.3.3" / "stale", "x");
  auto writer = posix_file_writer();

  auto done = install_version(r.layout, "0.3.3", make_zip(program_entries("0.3.3")), *writer);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(fs::read_symlink(r.root / "current"), fs::path("versions/0.3.3"));
  // The exact set also proves that the interrupted install and the folder set aside are gone, and
  // that 0.3.2 kept its program.
  EXPECT_EQ(snapshot(r.root / "versions"),
            (std::set<std::string>{"0.3.2/", "0.3.2/bin/", "0.3.2/bin/morvat-pos = old program", "0.3.3/",
                                   "0.3.3/bin/", "0.3.3/bin/morvat-pos = #!/bin/sh\necho 0.3.3\n",
                                   "0.3.3/bin/morvat-pos-cli = cli 0.3.3", "0.3.3/share/",
                                   "0.3.3/share/notes.txt = notes 0.3.3"}));
  struct stat st {};
  // stat follows the current link, so these are the modes seen through the switched link; the mask
  // drops the file type bits.
  ASSERT_EQ(::stat((r.root / "current" / "bin" / "morvat-pos").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((r.root / "current" / "share" / "notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(snapshot(r.sandbox.path()).count(".current.new-" + std::to_string(::getpid())), 0u);
}

TEST(VersionedLayout, AFailedInstallLeavesEverythingAsItWas) {
  // Appends the bad entry to an otherwise complete package, so the expected error can be traced to
  // that entry.
  auto with = [](std::vector<ZipEntrySpec> extra) {
    auto e = program_entries("0.3.3");
    e.insert(e.end(), extra.begin(), extra.end());
    return make_zip(e);
  };
  auto without_program = program_entries("0.3.3");
  // Index 1 is bin/morvat-pos; the other three entries stay.
  without_program.erase(without_program.begin() + 1);
  struct Case {
    const char* what;
    std::string package;
    const char* error;
  } cases[] = {
      {"dot-dot entry", with({{"../x", "escaped"}}), "unsafe entry name"},
      {"dot-dot inside", with({{"bin/../../x", "escaped"}}), "unsafe entry name"},
      {"absolute entry", with({{"/tmp/morvat-escaped", "escaped"}}), "unsafe entry name"},
      {"symlink entry", with({{"bin/link", "/etc/passwd", 0120777}}), "symbolic link"},
      {"device entry", with({{"bin/dev", "", 0020644}}), "neither a file nor a folder"},
      {"no program", make_zip(without_program), "has no bin/morvat-pos"},
      {"not a zip", "not a zip at all", "not a ZIP archive"},
  };
  for (const auto& c : cases) {
    // A fresh layout for each case keeps one failure from affecting the next.
    Installed r;
    const auto before = snapshot(r.sandbox.path());
    auto done = install_version(r.layout, "0.3.3", c.package, *posix_file_writer());
    ASSERT_FALSE(done) << c.what;
    // Searched for as a part, because install_version puts its own words before the unpacking
    // error.
    EXPECT_NE(done.error().find(c.error), std::string::npos) << c.what << ": " << done.error();
    EXPECT_EQ(snapshot(r.sandbox.path()), before) << c.what;
    // This path lies outside the sandbox, where the snapshot could not show it.
    EXPECT_FALSE(fs::exists("/tmp/morvat-escaped"));
  }
}

TEST(VersionedLayout, AFullDiskAtAnyWriteLeavesTheOldVersionCurrent) {
  const std::string package = make_zip(program_entries("0.3.3"));
  int writes = 0;
  {
    Installed r;
    // A first install that succeeds counts the writes, so the loop below can fail each of them in
    // turn: with 3 writes, k runs through 1, 2 and 3.
    FullDiskWriter counting(-1);
    ASSERT_TRUE(install_version(r.layout, "0.3.3", package, counting));
    writes = counting.calls;
  }
  // The package holds three non-empty files; too low a count would let the loop pass while testing
  // little or nothing.
  ASSERT_GE(writes, 3);
  for (int k = 1; k <= writes; ++k) {
    Installed r;
    const auto before = snapshot(r.sandbox.path());
    FullDiskWriter failing(k);
    auto done = install_version(r.layout, "0.3.3", package, failing);
    ASSERT_FALSE(done) << k;
    EXPECT_NE(done.error().find("No space left on device"), std::string::npos) << done.error();
    EXPECT_EQ(snapshot(r.sandbox.path()), before) << "write " << k;
  }
}

TEST(VersionedLayout, TheRunningVersionsFolderIsNeverWritten) {
  Installed r;
  const auto before = snapshot(r.sandbox.path());
  // Even a valid package is refused here, before any cleanup or unpacking, so the snapshot must be
  // unchanged.
  auto done = install_version(r.layout, "0.3.2", make_zip(program_entries("0.3.2")), *posix_file_writer());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "version 0.3.2 is the running one");
  EXPECT_EQ(snapshot(r.sandbox.path()), before);
  // "../x" is not a semantic version, so it is turned away before it becomes part of a path.
  EXPECT_FALSE(install_version(r.layout, "../x", make_zip(program_entries("0.3.3")), *posix_file_writer()));
}

}  // namespace
}  // namespace morvat
