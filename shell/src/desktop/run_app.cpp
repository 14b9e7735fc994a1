#include "desktop/run_app.hpp"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/asset_table.hpp"
#include "desktop/desktop_shell.hpp"
#include "desktop/main_queue.hpp"
#include "desktop/single_instance.hpp"
#include "desktop/test_hooks.hpp"
#include "desktop/web_window.hpp"
#include "platform/reexec.hpp"
#include "startup/runtime_config.hpp"
#include "updates/install_layout.hpp"

namespace morvat {

namespace {

void print_line(const std::string& line) {
  std::string text = line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Qt ends the process itself when its window system cannot be reached; say why first.
bool display_reachable(std::string& why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string p = platform ? platform : "";
  if (!p.empty() && p.rfind("xcb", 0) != 0) return true;  // offscreen, wayland, ...
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (p.empty() && wayland && *wayland)) return true;
  why = "no display (DISPLAY is not set)";
  return false;
}

std::optional<std::filesystem::path> app_folder() {
  if (auto dir = test_app_folder()) return std::filesystem::path(*dir);
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return std::nullopt;
  return std::filesystem::path(base.toStdString()) / "com.morvat.pos";
}

// Replaces this process with the program again (after an update, R/current names the new
// version; outside a versioned layout the same program starts again). Returns only on failure,
// with status 1.
int restart_program(const std::filesystem::path& self, int argc, char** argv) {
  auto layout = detect_versioned_layout(self);
  std::filesystem::path program = layout ? current_program(*layout, "morvat-pos") : self;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string why = replace_process(program, self, arguments);
  print_line("Morvat POS could not restart: " + why);
  return 1;
}

// One run of the application, from the configuration check to the end of its event loop; every
// Qt object, window, lock and pool is gone when it returns. `restart` tells whether
// update_install asked for the program to start again. When a thread of the shell did not end
// within the exit's grace (a frozen print service) it does not return: the process ends (or
// restarts) from here, once the store is closed.
int run_once(const std::filesystem::path& self, int argc, char** argv, bool& restart) {
  auto config = program_runtime_config();
  if (!config) {
    print_line("Morvat POS configuration error: " + format_ipc_error(config.error()));
    return 1;
  }

  std::string why;
  if (!display_reachable(why)) {
    print_line("Morvat POS could not start: " + why);
    return 1;
  }

  prepare_engine_switches();
  register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setOrganizationDomain(QStringLiteral("morvat.com"));
  QCoreApplication::setApplicationName(QStringLiteral("com.morvat.pos"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(program_version()));
  // The command line is not read, and none of it reaches the engine as a switch.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  app.setQuitOnLastWindowClosed(false);

  auto folder = app_folder();
  if (!folder) {
    print_line("Morvat POS could not start: no folder for application data");
    return 1;
  }

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  SingleInstance instance(instance_key(QString::fromStdString(folder->string())));
  switch (instance.claim(arguments, QDir::currentPath())) {
    case SingleInstance::Claim::First:
      break;
    case SingleInstance::Claim::Second:
      return 0;
    case SingleInstance::Claim::Failed:
      print_line("Morvat POS could not start: " + instance.error().toStdString());
      return 1;
  }

  AssetTable assets = embedded_assets();
  DesktopShell shell(std::move(*config), *folder, assets);
  instance.set_handler(
      [&shell](const QStringList&, const QString&) { return shell.focus_main_window(); });

  install_close_request_hook([&shell] { shell.request_main_close(); });
  MainQueue::open(&app);
  int setup_status = 0;
  QTimer::singleShot(0, &app, [&] {
    if (auto done = shell.setup(); !done) {
      print_line("Morvat POS setup failed: " + done.error());
      setup_status = 101;
      QCoreApplication::exit(101);
    }
  });
  int status = app.exec();
  instance.stop_listening();  // ending: a later start waits for this process to be gone
  MainQueue::close();
  const bool clean = shell.shutdown();
  restart = shell.restart_requested();
  status = setup_status ? setup_status : status;
  if (!clean) {
    // A thread is still inside a print service call and uses what this frame owns: the
    // frame is never unwound. The store is closed and the log synced; the process ends here.
    if (restart) {
      instance.release();
      status = restart_program(self, argc, argv);
    }
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}

}  // namespace

int run_app(int argc, char** argv) {
  // Read before anything else: the image this process runs, whatever R/current becomes.
  const std::filesystem::path self = running_executable();
  bool restart = false;
  int status = run_once(self, argc, argv, restart);
  if (!restart) return status;
  return restart_program(self, argc, argv);
}

}  // namespace morvat
