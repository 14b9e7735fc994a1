#pragma once
// Update packages: a ZIP of the program folder (bin/morvat-pos, bin/morvat-pos-cli, ...), as
// scripts/package-update.sh makes it.
//
// Every entry is checked before anything is written: its name is relative, has no empty, "."
// or ".." component, and is a regular file or a folder (a symlink, a device or any other kind
// is refused); "bin/morvat-pos" must be a regular file. Executable bits are kept; set-id and
// sticky bits are not. Files are created new (never opened through a link), written whole and
// flushed to disk, then every folder is flushed, so what the caller renames into place is
// complete.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvat {

// The one place where unpacked bytes reach a file: a test wraps it to fail a chosen write (a
// full disk) without filling a disk.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Writes all of `data` to `fd`; an error text (the system's) otherwise.
  virtual Status<std::string> write_all(int fd, std::string_view data) = 0;
};

std::shared_ptr<FileWriter> posix_file_writer();

// The program every package must carry, relative to the package's root.
inline constexpr const char* kPackageProgram = "bin/morvat-pos";

// Unpacks `package` into `dest`, which must not exist yet (it is created). On an error, what
// was written stays for the caller to remove. Errors are texts for "update server: {e}".
Status<std::string> unpack_package(std::string_view package, const std::filesystem::path& dest,
                                   FileWriter& writer);

// Flushes a folder's entries to disk.
Status<std::string> sync_folder(const std::filesystem::path& folder);

}  // namespace morvat
