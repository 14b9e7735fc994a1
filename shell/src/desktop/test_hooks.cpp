/*
 * Feeds a test build its inputs from environment variables and SIGUSR1, and filters the web
 * engine's debugging switches. Without MORVAT_TEST_BUILD the getters answer nullopt and the close
 * hook discards its callback, but prepare_engine_switches still edits the process environment,
 * which the engine reads when it starts. A SIGUSR1 travels as one byte through a pipe to a socket
 * notifier, so the callback runs from the Qt event loop and not inside the signal handler.
 */
#include "desktop/test_hooks.hpp"

#include <csignal>
#include <cstdlib>

#ifdef MORVAT_TEST_BUILD
#include <QSocketNotifier>
#include <unistd.h>

#include <fstream>
#endif
#include <sstream>
#include <string>

namespace morvat {

namespace {

#ifdef MORVAT_TEST_BUILD
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to the empty text counts as not set.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}
#endif

// The engine's switch list without any remote-debugging switch.
std::string without_debugging(const std::string& flags) {
  std::istringstream in(flags);
  std::string word, out;
  while (in >> word) {
    // Matching by prefix covers the forms with a value too: "--a --remote-debugging-port=9222 --b"
    // becomes "--a --b".
    if (word.rfind("--remote-debugging", 0) == 0 || word.rfind("--remote-allow-origins", 0) == 0)
      continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

#ifdef MORVAT_TEST_BUILD
int g_close_pipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions; write() is one, while running a
// std::function or Qt code here is not allowed.
void on_close_signal(int) {
  char byte = 1;
  ssize_t ignored = ::write(g_close_pipe[1], &byte, 1);
  (void)ignored;
}
#endif

}  // namespace

void install_close_request_hook(std::function<void()> request_close) {
#ifdef MORVAT_TEST_BUILD
  if (::pipe(g_close_pipe) != 0) return;
  // The notifier works through the event loop of the thread that creates it, so the application
  // object must exist by now.
  auto* notifier = new QSocketNotifier(g_close_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [request_close = std::move(request_close)] {
                     char byte;
                     if (::read(g_close_pipe[0], &byte, 1) == 1) request_close();
                   });
  struct sigaction sa {};
  sa.sa_handler = on_close_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &sa, nullptr);
#else
  (void)request_close;
#endif
}

std::optional<std::string> test_page_script() {
#ifdef MORVAT_TEST_BUILD
  auto path = env_text("MORVAT_TEST_PAGE_SCRIPT");
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
#else
  return std::nullopt;
#endif
}

std::optional<std::string> test_print_window_error() {
#ifdef MORVAT_TEST_BUILD
  return env_text("MORVAT_TEST_PRINT_WINDOW_ERROR");
#else
  return std::nullopt;
#endif
}

std::optional<std::string> test_app_folder() {
#ifdef MORVAT_TEST_BUILD
  return env_text("MORVAT_APP_DIR");
#else
  return std::nullopt;
#endif
}

void prepare_engine_switches() {
  ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
    std::string kept = without_debugging(flags);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
  }
#ifdef MORVAT_TEST_BUILD
  if (auto port = env_text("MORVAT_DEVTOOLS_PORT")) {
    std::string where = "127.0.0.1:" + std::to_string(std::atoi(port->c_str()));
    ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", where.c_str(), 1);
  }
#endif
}

}  // namespace morvat
