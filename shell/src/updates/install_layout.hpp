#pragma once
// The versioned install: an installed program runs from R/versions/{version}/bin/, and R/current
// is a symbolic link to versions/{version} (relative). scripts/install.sh makes the layout; an
// update adds a version beside the running one and moves the link.
//
// install_version, only for a package whose signature has been checked:
//  1. leftovers of interrupted installs (R/versions/.{v}.partial-{pid}, .{v}.replaced-{pid}) go;
//  2. the package is unpacked into R/versions/.{version}.partial-{pid} and flushed to disk
//     (package.hpp); any failure removes that folder and leaves R/current and the versions as
//     they were;
//  3. the folder is renamed to R/versions/{version} (an existing folder of that version is set
//     aside first and removed after), and R/versions is flushed;
//  4. a new link R/.current.new-{pid} -> versions/{version} is renamed over R/current, and R is
//     flushed.
// The running program's folder is never written. One install at a time per process.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updates/package.hpp"

namespace morvat {

struct VersionedLayout {
  std::filesystem::path root;     // R
  std::filesystem::path running;  // R/versions/{version}: the folder this program runs from
};

// The layout of a program at `exe` (a resolved path): R/versions/{v}/bin/{name} with R/current a
// symbolic link. None for any other place (a build folder, a system install).
std::optional<VersionedLayout> detect_versioned_layout(const std::filesystem::path& exe);

// The running executable's resolved path (/proc/self/exe); empty when it cannot be read.
std::filesystem::path running_executable();

// R/current/bin/{program}: what a start of the installed program runs.
std::filesystem::path current_program(const VersionedLayout& layout, std::string_view program);

// See the top of this file. Errors are texts for "update server: {e}".
Status<std::string> install_version(const VersionedLayout& layout, const std::string& version,
                                    std::string_view package, FileWriter& writer);

}  // namespace morvat
