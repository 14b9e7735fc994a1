#include "desktop/desktop_shell.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "compose/compose_shell.hpp"
#include "core/log.hpp"
#include "desktop/app_icon.hpp"
#include "desktop/print_host.hpp"
#include "desktop/qt_hooks.hpp"
#include "desktop/qt_messages.hpp"
#include "desktop/test_hooks.hpp"
#include "desktop/web_window.hpp"
#include "desktop/window_state.hpp"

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

DesktopShell::~DesktopShell() {
  shutdown();
  // Left running: the object that threads still use is never destroyed (the process ends).
  if (shell_) (void)shell_.release();
}

std::shared_ptr<ShellState> DesktopShell::state() const {
  return shell_ ? shell_->state() : nullptr;
}

bool DesktopShell::restart_requested() const {
  return app_control_ && app_control_->restart_requested();
}

Status<std::string> DesktopShell::setup() {
  // The page starts loading before the shell is composed: the engine starts the renderer and
  // fetches the page meanwhile, and every call of the page is handled on this thread, so none
  // reaches the shell before it exists. The window shows once the shell is there (kiosk mode
  // applied before it is first seen).
  profile_ = create_app_profile((app_folder_ / "webview").string(), assets_, this);
  open_main_window();

  ComposeOptions options;
  options.host = HostKind::Desktop;
  options.app_folder = app_folder_;
  options.config = std::move(*config_);
  options.loops.maintenance = true;
  options.loops.print_worker = true;
  options.window_pdf = std::make_shared<QtWindowPdf>();
  app_control_ = make_qt_app_control();
  options.app = app_control_;
  options.window = make_qt_window_control();
  options.webview_version = web_engine_version();
  config_.reset();
  auto composed = compose_shell(std::move(options));
  if (!composed) return err(format_ipc_error(composed.error()));
  shell_ = std::move(composed).value();
  route_qt_messages_to_log();
  // Every window shows the app icon unless it sets its own.
  if (auto icon = load_app_icon()) {
    QApplication::setWindowIcon(*icon);
  } else {
    log_warn(log_targets::kLifecycle,
             "failed to load the default window icon from the application icon resource: " +
                 icon.error());
  }

  std::shared_ptr<ShellCore> core = shell_->state()->core;
  if (main_) {
    // A page that reloads or whose renderer ends can no longer clear its busy flag itself.
    connect(main_, &WebWindow::pageReset, this, [core] { core->busy.store(false); });
    Settings settings = core->current_settings();
    if (settings.kiosk) {
      if (auto k = main_->set_kiosk(true); !k) {
        log_warn(log_targets::kLifecycle,
                 "kiosk mode could not be applied: " +
                     format_ipc_error(new_ipc_error(codes::kInternal, "window: " + k.error())));
      }
    }
    main_->show();
    main_->activateWindow();
  }
  // The hidden print window exists before the print worker starts: the worker only makes it
  // again when it was lost.
  auto print_host = std::make_shared<QtPrintHost>(profile_, shell_->dispatcher(), core);
  if (auto made = print_host->create_print_window(); !made) {
    return err(std::move(made).error());
  }
  // The daily backup and the print worker; stopped at exit before the store is closed.
  shell_->start_loops(std::move(print_host));
  return Unit{};
}

void DesktopShell::open_main_window() {
  WebWindowSpec spec{"main", "index.html", true, kMinWidth, kMinHeight,
                     [this] { return may_close_main(); }};
  // Calls reach the shell once it is composed; after shutdown there is none to take them.
  auto dispatch = [this](PageCall call) { return shell_ && shell_->dispatch(std::move(call)); };
  auto* w = new WebWindow(std::move(spec), profile_, std::move(dispatch));
  main_ = w;
  w->setAttribute(Qt::WA_DeleteOnClose);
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
  if (auto script = test_page_script()) w->add_start_script(QString::fromStdString(*script));
  w->load_page();
}

bool DesktopShell::may_close_main() {
  if (shell_ && shell_->state()->core->busy.load()) {
    if (main_) {
      main_->emit_event("close-blocked", "null");
    } else {
      log_warn(log_targets::kLifecycle, "close-blocked not delivered: no main window");
    }
    return false;
  }
  save_window_state();
  closing_ = true;
  return true;
}

void DesktopShell::save_window_state() {
  if (!main_) return;
  if (auto saved = write_window_state(app_folder_ / kWindowStateFile, main_->geometry_state());
      !saved) {
    log_warn(log_targets::kLifecycle, "window state could not be saved: " + saved.error());
  }
}

bool DesktopShell::focus_main_window() {
  if (!main_ || closing_) return false;
  main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
  main_->show();
  main_->raise();
  main_->activateWindow();
  return true;
}

void DesktopShell::request_main_close() {
  if (main_) main_->close();
}

bool DesktopShell::shutdown() {
  if (shut_down_) return clean_;
  shut_down_ = true;
  save_window_state();
  if (shell_) shell_->shutdown();
  delete main_.data();
  delete find_window(kPrintWindowLabel);
  // A print window replaced while its print was in flight may still wait for it; its page
  // must go before the profile all the same.
  delete_retired_windows();
  delete_app_profile(profile_);
  profile_ = nullptr;
  // The pools are waited for next: a thread waiting to restart must not hold them up.
  if (app_control_) app_control_->let_go();
  clean_ = !shell_ || shell_->finish_shutdown();
  // A thread still in a call owns what it uses, but the process it runs in must not be
  // unwound under it: the shell stays, and the caller ends the process.
  if (clean_) shell_.reset();
  return clean_;
}

}  // namespace morvat
