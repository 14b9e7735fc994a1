/*
 * Installs a program version beside the running one and switches to it by renaming a symbolic
 * link. The new folder is built under a hidden name and takes its final name once complete; the
 * link moves last, so until then a start through it still reaches the old version. Detection works
 * out the root and running folder from the executable's path, and the install relies on that
 * result.
 */
#include "updates/install_layout.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/log.hpp"
#include "updates/semver.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

std::mutex install_mutex;  // one install at a time: the folder names carry only the pid

// For example ".0.3.3.partial-412" matches, while a finished "0.3.3" does not because it lacks the
// leading dot.
bool is_leftover(const std::string& name) {
  return !name.empty() && name[0] == '.' &&
         (name.find(".partial-") != std::string::npos || name.find(".replaced-") != std::string::npos);
}

void remove_leftovers(const fs::path& versions) {
  std::error_code ec;
  // The error_code forms end the loop on an unreadable folder instead of throwing. A leftover that
  // cannot be removed is logged and does not stop the install.
  for (auto it = fs::directory_iterator(versions, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!is_leftover(it->path().filename().string())) continue;
    std::error_code rm;
    fs::remove_all(it->path(), rm);
    if (rm) log_warn(log_targets::kUpdates, "leftover " + it->path().string() + " could not be removed: " + rm.message());
  }
}

}  // namespace

// Climbs from the path: /opt/app/versions/0.3.2/bin/prog gives root /opt/app and running folder
// /opt/app/versions/0.3.2. The version's own name is not checked. symlink_status looks at the link
// itself, so a plain folder named current is refused.
std::optional<VersionedLayout> detect_versioned_layout(const fs::path& exe) {
  if (exe.empty() || !exe.is_absolute()) return std::nullopt;
  fs::path bin = exe.parent_path();
  fs::path version = bin.parent_path();
  fs::path versions = version.parent_path();
  if (bin.filename() != "bin" || versions.filename() != "versions") return std::nullopt;
  fs::path root = versions.parent_path();
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(root / "current", ec))) return std::nullopt;
  return VersionedLayout{root, version};
}

fs::path running_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

fs::path current_program(const VersionedLayout& layout, std::string_view program) {
  return layout.root / "current" / "bin" / std::string(program);
}

Status<std::string> install_version(const VersionedLayout& layout, const std::string& version,
                                    std::string_view package, FileWriter& writer) {
  // The version names a folder: a semantic version has no "/" and never starts with ".".
  if (!parse_semver(version)) return err("\"" + version + "\" is not a semantic version");
  std::lock_guard lk(install_mutex);
  const fs::path versions = layout.root / "versions";
  const fs::path target = versions / version;
  const std::string pid = std::to_string(::getpid());
  std::error_code ec;
  // Compares the folders themselves rather than their spelling; a target that does not exist yet
  // is not equivalent and passes.
  if (fs::equivalent(target, layout.running, ec) && !ec)
    return err("version " + version + " is the running one");

  remove_leftovers(versions);
  const fs::path partial = versions / ("." + version + ".partial-" + pid);
  if (auto unpacked = unpack_package(package, partial, writer); !unpacked) {
    fs::remove_all(partial, ec);
    return err("the package could not be unpacked: " + unpacked.error());
  }

  fs::path replaced;
  // A rename cannot replace a folder that has contents, so an existing one moves away first and
  // can be put back if the next rename fails.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    replaced = versions / ("." + version + ".replaced-" + pid);
    if (std::rename(target.c_str(), replaced.c_str()) != 0) {
      fs::remove_all(partial, ec);
      return err(target.string() + " could not be set aside");
    }
  }
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    // Read before the calls below, which may change errno.
    std::string why = std::string(std::strerror(errno));
    if (!replaced.empty()) std::rename(replaced.c_str(), target.c_str());
    fs::remove_all(partial, ec);
    return err(target.string() + ": " + why);
  }
  // The folder's new name is flushed before the link moves, so that after a power cut the link
  // does not point to a name that was lost.
  if (auto s = sync_folder(versions); !s) return err(s.error());
  if (!replaced.empty()) {
    fs::remove_all(replaced, ec);
    if (ec) log_warn(log_targets::kUpdates, replaced.string() + " could not be removed: " + ec.message());
  }

  const fs::path link = layout.root / (".current.new-" + pid);
  // A link left by an earlier process with the same pid would make create_symlink fail.
  fs::remove(link, ec);
  fs::create_symlink(fs::path("versions") / version, link, ec);
  if (ec) return err(link.string() + ": " + ec.message());
  // The rename swaps the link in one step: a start finds either the old version or the new one,
  // with no moment without current.
  if (std::rename(link.c_str(), (layout.root / "current").c_str()) != 0) {
    std::string why = std::strerror(errno);
    fs::remove(link, ec);
    return err((layout.root / "current").string() + ": " + why);
  }
  return sync_folder(layout.root);
}

}  // namespace morvat
