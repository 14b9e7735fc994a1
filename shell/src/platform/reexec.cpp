/*
 * Replaces the running process image with the wanted program or, if that cannot start, with the
 * fallback. replace_process() marks the descriptors close-on-exec once, which serves both
 * attempts, then calls exec(). A successful exec() never comes back, so whatever follows it is a
 * failure path.
 */
#include "platform/reexec.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/log.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

// Descriptors above 2 are closed at the exec (and not before, so a failed exec can still log).
void close_descriptors_on_exec() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // Older kernels: every open descriptor, one by one.
  long max = ::sysconf(_SC_OPEN_MAX);
  // sysconf answers -1 when there is no fixed limit, and a limit above INT_MAX would not fit the
  // int counter.
  if (max < 0 || max > INT_MAX) max = 65536;
  for (int fd = 3; fd < max; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    // F_GETFD fails for a number that is not open, which is skipped.
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

std::string exec(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  args.push_back(program.string());
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, since a later insertion could move the strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return program.string() + ": " + std::strerror(errno);
}

}  // namespace

std::string replace_process(const fs::path& program, const fs::path& fallback,
                            const std::vector<std::string>& arguments) {
  close_descriptors_on_exec();
  std::string why = exec(program, arguments);
  log_error(log_targets::kLifecycle, "restart failed: " + why + "; starting " + fallback.string());
  std::string why_fallback = exec(fallback, arguments);
  log_error(log_targets::kLifecycle, "restart failed: " + why_fallback);
  return why + "; " + why_fallback;
}

}  // namespace morvat
