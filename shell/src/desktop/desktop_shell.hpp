#pragma once
// The running desktop shell: what the setup step builds on the main thread when the event loop
// starts, and takes down again at exit.
//
// Order of the setup step: the main window made and its page set loading (guards in place
// before it loads, hidden), then the shell composed as every host composes it (compose_shell: app
// folders, log file, back-end client, shared state, start line, pools) with the Qt host hooks,
// Qt's messages routed to the log, the busy reset on a page reset, kiosk mode, the main window
// shown, the hidden print window made (a failure ends the start), then the shell's loops (the
// daily backup, the print worker: it starts with the print window there). The page's calls are
// handled on the main thread, so the first one finds the shell.
// Exit: the loops stop (the print worker is waited for, within a grace) and the device store is
// closed after the event loop has ended; the windows go before the profile they use; a pool
// thread waiting in restart() is let go; the pools last (see ComposedShell for the bound).
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

class QWebEngineProfile;

namespace morvat {

class AssetTable;
class ComposedShell;
class QtAppControl;
class WebWindow;

class DesktopShell : public QObject {
  Q_OBJECT
 public:
  DesktopShell(RuntimeConfig config, std::filesystem::path app_folder, const AssetTable& assets);
  ~DesktopShell() override;

  // The setup step; a failure ends the process (status 101). The error is the failure's display
  // text: an IpcError of the step's own, or the print window's error as it came.
  Status<std::string> setup();

  // Brings the main window forward: un-minimized, shown, focused. False, doing nothing,
  // without one or once its close was allowed (the program is ending).
  bool focus_main_window();

  // Asks the main window to close, as its close button does (the close guard decides).
  void request_main_close();

  // After the event loop: keeps the main window's state, closes the store, takes the windows
  // down before the profile they use (ComposedShell's bounded exit). False: a thread of the
  // shell is still in a call (a frozen print service); the store is closed and the log synced,
  // and the caller must end the process without unwinding (the shell is never destroyed).
  bool shutdown();

  std::shared_ptr<ShellState> state() const;

  // Whether update_install asked for the program to start again (see QtAppControl).
  bool restart_requested() const;

 private:
  void open_main_window();
  bool may_close_main();
  void save_window_state();

  std::optional<RuntimeConfig> config_;
  std::filesystem::path app_folder_;
  const AssetTable& assets_;
  std::shared_ptr<QtAppControl> app_control_;
  std::unique_ptr<ComposedShell> shell_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<WebWindow> main_;
  bool closing_ = false;  // the main window's close was allowed
  bool shut_down_ = false;
  bool clean_ = true;
};

}  // namespace morvat
