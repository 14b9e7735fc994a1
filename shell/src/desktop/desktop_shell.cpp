#include "desktop/desktop_shell.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "desktop/qt_hooks.hpp"
#include "desktop/qt_messages.hpp"
#include "desktop/web_window.hpp"
#include "desktop/window_state.hpp"
#include "dispatcher.hpp"
#include "http/api_setup.hpp"
#include "logging.hpp"
#include "maintenance.hpp"
#include "platform/cups_backend.hpp"
#include "startup/app_folders.hpp"
#include "state/load_state.hpp"
#include "state/store_open.hpp"
#include "task_pool.hpp"

namespace morvat {

namespace {

constexpr int kWidth = 1366, kHeight = 768, kMinWidth = 1024, kMinHeight = 700;

// Whether a screen shows enough of the rectangle to grab the window's title bar.
bool on_some_screen(const QRect& r) {
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect seen = screen->availableGeometry().intersected(r);
    if (seen.width() >= 100 && seen.height() >= 50) return true;
  }
  return false;
}

}  // namespace

DesktopShell::DesktopShell(RuntimeConfig config, std::filesystem::path app_folder,
                           const AssetTable& assets)
    : config_(std::move(config)), app_folder_(std::move(app_folder)), assets_(assets) {}

DesktopShell::~DesktopShell() { shutdown(); }

Status<IpcError> DesktopShell::setup() {
  auto paths = create_app_folders(app_folder_);
  if (!paths) return err(std::move(paths).error());
  log_file_ = install_file_logging(paths->logs);
  route_qt_messages_to_log();

  auto printer = std::make_shared<CupsPrinterBackend>();
  // The back-end client with the session restored from the secret store.
  auto api = setup_api_client(*config_, log_record);
  if (!api) return err(std::move(api).error());

  auto core = load_state(*paths, std::move(*config_), printer->supports_printing(),
                         static_cast<int64_t>(unix_time_ms()));
  config_.reset();

  {
    auto slot = core->lock_store();
    log_info(log_targets::kApp, "Morvat POS " + core->config.version +
                                    " started; database: " + database_health_debug(slot->health));
  }

  state_ = std::make_shared<ShellState>();
  state_->core = core;
  state_->api = std::move(api).value();
  state_->printer = printer;
  state_->hooks = make_desktop_hooks();
  command_pool_ = std::make_unique<TaskPool>("commands", 4);
  network_pool_ = std::make_unique<TaskPool>("network", 4);

  profile_ = create_app_profile((paths->root / "webview").string(), assets_, this);

  if (auto made = create_main_window(); !made) return made;

  Settings settings = core->current_settings();
  if (settings.kiosk && main_) {
    if (auto k = main_->set_kiosk(true); !k) {
      log_warn(log_targets::kLifecycle,
               "kiosk mode could not be applied: " +
                   format_ipc_error(new_ipc_error(codes::kInternal, "window: " + k.error())));
    }
  }
  // The daily backup; stopped at exit before the store is closed.
  maintenance_ = std::make_unique<MaintenanceLoop>(core, MaintenanceLoop::Options{});
  return Unit{};
}

Status<IpcError> DesktopShell::create_main_window() {
  std::shared_ptr<ShellState> state = state_;
  TaskPool* commands = command_pool_.get();
  TaskPool* network = network_pool_.get();
  DispatchFn dispatch = [state, commands, network](PageCall call) {
    return dispatch_command(command_table(), *state, CommandPools{*commands, *network},
                            std::move(call));
  };

  WebWindowSpec spec{"main", "index.html", true, [this] { return may_close_main(); }};
  auto* w = new WebWindow(std::move(spec), profile_, std::move(dispatch));
  main_ = w;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setMinimumSize(kMinWidth, kMinHeight);

  // A page that reloads or whose renderer ends can no longer clear its busy flag itself.
  std::shared_ptr<ShellCore> core = state_->core;
  connect(w, &WebWindow::pageReset, this, [core] { core->busy.store(false); });
  // The main window gone, the application ends with status 0 (the print window may remain).
  connect(w, &QObject::destroyed, qApp, [] { QCoreApplication::exit(0); });

  QRect screen = QGuiApplication::primaryScreen()
                     ? QGuiApplication::primaryScreen()->availableGeometry()
                     : QRect(0, 0, kWidth, kHeight);
  auto kept = read_window_state(app_folder_ / kWindowStateFile);
  if (kept && on_some_screen(QRect(kept->x, kept->y, kept->width, kept->height))) {
    w->apply_geometry_state(*kept);
  } else {
    // As configured: 1366 x 768 centred for when it is restored, opened maximized. A kept
    // place that no screen shows any more (a monitor removed) is not restored.
    QRect r(0, 0, kWidth, kHeight);
    r.moveCenter(screen.center());
    w->setGeometry(r);
    w->setWindowState(kept ? (kept->maximized ? Qt::WindowMaximized : Qt::WindowNoState)
                           : Qt::WindowMaximized);
  }
  w->load_page();
  w->show();
  w->activateWindow();
  return Unit{};
}

bool DesktopShell::may_close_main() {
  if (state_ && state_->core->busy.load()) {
    if (main_) {
      main_->emit_event("close-blocked", "null");
    } else {
      log_warn(log_targets::kLifecycle, "close-blocked not delivered: no main window");
    }
    return false;
  }
  save_window_state();
  return true;
}

void DesktopShell::save_window_state() {
  if (!main_) return;
  if (auto saved = write_window_state(app_folder_ / kWindowStateFile, main_->geometry_state());
      !saved) {
    log_warn(log_targets::kLifecycle, "window state could not be saved: " + saved.error());
  }
}

void DesktopShell::focus_main_window() {
  if (!main_) return;
  main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
  main_->show();
  main_->raise();
  main_->activateWindow();
}

void DesktopShell::request_main_close() {
  if (main_) main_->close();
}

void DesktopShell::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  save_window_state();
  maintenance_.reset();
  if (state_) {
    if (auto failed = close_store(*state_->core))
      log_warn(log_targets::kState, *failed);
  }
  delete main_.data();
  delete_app_profile(profile_);
  profile_ = nullptr;
  command_pool_.reset();
  network_pool_.reset();
}

}  // namespace morvat
