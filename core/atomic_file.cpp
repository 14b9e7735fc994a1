/*
 * Writes files so that a reader sees either the old content or the complete new content, and reads
 * whole files back. Both writers put the data in a temporary file in the target folder, flush and
 * close it, then give it its final name and flush the folder. They differ in the naming step: one
 * replaces an existing file, the other moves on to another name. The order matters, since naming
 * the file before flushing it could leave a partial file under the final name after a crash.
 */
#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace morvat {

namespace fs = std::filesystem;

namespace {

CoreError io_error_from_errno(int e) { return CoreError::io_error(std::strerror(e)); }

// One lock per target path, made on first use and kept.
std::mutex& writer_lock(const fs::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  // Guards only the lookup and creation. The returned reference stays valid afterwards because
  // entries are not removed from the map.
  std::lock_guard lk(registry_mutex);
  // The path is made absolute and normalised, so "a/../b/f" and "b/f" share one lock.
  auto& slot = registry[fs::absolute(path).lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

Status<CoreError> write_all_and_sync(int fd, std::string_view data) {
  size_t done = 0;
  // write may take fewer bytes than asked, so done moves on by what was taken. With 10 bytes and a
  // first write of 4, the next starts at offset 4 and asks for 6.
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return err(io_error_from_errno(errno));
    // Without this, a write that keeps taking nothing would loop forever.
    if (w == 0) return err(CoreError::io_error("failed to write whole buffer"));
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) return err(io_error_from_errno(errno));
  return Unit{};
}

Status<CoreError> sync_folder(const fs::path& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return err(io_error_from_errno(errno));
  int rc = ::fsync(dfd);
  // Saved before close, which may overwrite errno.
  int e = errno;
  ::close(dfd);
  // Some file systems cannot flush a folder; the rename is then as durable as they make it.
  if (rc != 0 && e != EINVAL) return err(io_error_from_errno(e));
  return Unit{};
}

// Gives the temporary file `from` the name `to` unless `to` exists: 0, or the errno (EEXIST
// when the name is taken).
int name_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the flag or the call is not supported, so the link is tried; any other
  // errno, EEXIST included, is the answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No RENAME_NOREPLACE on this file system: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

Status<CoreError> write_file_atomically(const fs::path& path, std::string_view data) {
  fs::path folder = path.parent_path();
  // A bare name such as "f.json" has an empty parent and is refused rather than taken as the
  // current directory.
  if (folder.empty()) return err(CoreError::invalid_input("path has no parent directory"));
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return err(CoreError::invalid_input("path has no file name"));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(CoreError::io_error(ec.message()));

  static std::atomic<uint64_t> counter{0};
  // The process id and counter keep names apart between processes and between calls. The file sits
  // in the target folder because rename cannot cross file systems.
  fs::path tmp = folder / ("." + name.string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)));

  // Held until return, so writers of the same path within this process replace the file one after
  // another.
  std::lock_guard lk(writer_lock(path));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err(io_error_from_errno(errno));
  auto written = write_all_and_sync(fd, data);
  // Closed even when writing failed, so the descriptor does not leak; the write error takes
  // precedence over a close error.
  int close_rc = ::close(fd);
  int close_errno = errno;
  Status<CoreError> result = Unit{};
  if (!written) {
    result = std::move(written);
  } else if (close_rc != 0) {
    result = err(io_error_from_errno(close_errno));
  } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
    result = err(io_error_from_errno(errno));
  } else {
    // The temporary name is gone after the rename, so this returns past the unlink below. An error
    // from here comes with the new content already in place.
    return sync_folder(folder);
  }
  ::unlink(tmp.c_str());
  return result;
}

Result<fs::path, CoreError> write_new_file(const fs::path& folder,
                                           const std::function<std::string(unsigned)>& name_for,
                                           std::string_view data) {
  static std::atomic<uint64_t> counter{0};
  // Asked for once and reused for the temporary name, the first attempt and the final error text.
  const std::string first = name_for(0);
  fs::path tmp = folder / ("." + first + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)));
  // O_EXCL refuses a temporary name that already exists instead of overwriting that file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return err(io_error_from_errno(errno));
  auto written = write_all_and_sync(fd, data);
  int close_rc = ::close(fd);
  int close_errno = errno;
  if (!written || close_rc != 0) {
    ::unlink(tmp.c_str());
    return err(!written ? std::move(written).error() : io_error_from_errno(close_errno));
  }
  // The data is written once; each attempt only tries another name. If name_for(0) is taken, k = 1
  // asks for name_for(1), up to kMaxNewFileNames attempts.
  for (unsigned k = 0; k < kMaxNewFileNames; ++k) {
    fs::path target = folder / (k == 0 ? first : name_for(k));
    int e = name_without_replacing(tmp, target);
    if (e == EEXIST) continue;
    if (e != 0) {
      ::unlink(tmp.c_str());
      return err(io_error_from_errno(e));
    }
    // The new file is removed again when the folder flush fails, so an error does not leave a file
    // the caller was not told about.
    if (auto synced = sync_folder(folder); !synced) {
      ::unlink(target.c_str());
      return err(std::move(synced).error());
    }
    return target;
  }
  ::unlink(tmp.c_str());
  return err(CoreError::io_error("no free file name for " + first));
}

Result<std::optional<std::string>, CoreError> read_file_if_exists(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a successful empty optional, while an existing empty file gives an empty
    // string. Other open failures are errors.
    if (errno == ENOENT) return std::optional<std::string>{};
    return err(io_error_from_errno(errno));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      // Taken before close can change it.
      int e = errno;
      ::close(fd);
      return err(io_error_from_errno(e));
    }
    if (r == 0) break;
    // The length is passed explicitly, so zero bytes in the file are kept.
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(out));
}

}  // namespace morvat
