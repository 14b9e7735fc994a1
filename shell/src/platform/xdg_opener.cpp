/*
 * Opens URLs and shows files by starting desktop helper programs. Both XdgOpener methods go
 * through spawn_program(): open_url() only starts its helper, while reveal_file() waits for the
 * D-Bus call because its exit status decides whether the folder is opened instead.
 */
#include "platform/xdg_opener.hpp"

#include "core/text.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace morvat {

// argv must hold at least the program's name, as its first element is used for the lookup and in
// the error text.
Result<int, std::string> spawn_program(const std::vector<std::string>& argv, bool wait) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc is used here and not errno.
  if (rc != 0) return err(argv[0] + ": " + std::strerror(rc));
  if (!wait) {
    // Reap it in the background so no zombie is left behind.
    std::thread([pid] {
      int status = 0;
      // A signal can interrupt waitpid before the child has ended; only that case is retried.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return err(std::string("waitpid: ") + std::strerror(errno));
  }
  // A child ended by a signal is reported the shell's way: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Status<std::string> XdgOpener::open_url(const std::string& url) {
  auto r = spawn_program({"xdg-open", url}, /*wait=*/false);
  if (!r) return err(std::move(r).error());
  return Unit{};
}

Status<std::string> XdgOpener::reveal_file(const std::filesystem::path& given) {
  if (given.empty()) return err(std::string("no file given"));
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(given, ec);
  if (ec) return err(given.string() + ": " + ec.message());
  // exists() answers false both for a missing file and for a failed check; ec tells them apart in
  // the message.
  if (!std::filesystem::exists(file, ec)) {
    return err(file.string() + ": " + (ec ? ec.message() : std::string("no such file")));
  }
  // The path is absolute by now, so the URI begins with three slashes.
  std::string uri = "file://" + percent_encode(file.string(), "/");
  auto shown = spawn_program({"dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                              "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri,
                              "string:"},
                             /*wait=*/true);
  // A helper that could not be started and one that exited non-zero both lead to the folder.
  if (shown && *shown == 0) return Unit{};
  return open_url(file.parent_path().string());
}

}  // namespace morvat
