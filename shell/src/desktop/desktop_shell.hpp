#pragma once
// The running desktop shell: what the setup step builds on the main thread when the event loop
// starts, and takes down again at exit.
//
// Order of the setup step: the app folders, the shared state (settings, activation, the store),
// the start line, the shared state's registration, the main window (guards in place before its
// page loads; close guard and busy reset right after), kiosk mode, the maintenance loop.
// Exit: the device store is closed after the event loop has ended.
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

class QWebEngineProfile;

namespace morvat {

class AssetTable;
class LogFile;
class MaintenanceLoop;
class TaskPool;
class WebWindow;

class DesktopShell : public QObject {
  Q_OBJECT
 public:
  DesktopShell(RuntimeConfig config, std::filesystem::path app_folder, const AssetTable& assets);
  ~DesktopShell() override;

  // The setup step; an error ends the process (status 101).
  Status<IpcError> setup();

  // Brings the main window forward: un-minimized, shown, focused. Nothing without one.
  void focus_main_window();

  // Asks the main window to close, as its close button does (the close guard decides).
  void request_main_close();

  // After the event loop: keeps the main window's state, closes the store, takes the windows
  // down before the profile they use.
  void shutdown();

  std::shared_ptr<ShellState> state() const { return state_; }

 private:
  Status<IpcError> create_main_window();
  bool may_close_main();
  void save_window_state();

  std::optional<RuntimeConfig> config_;
  std::filesystem::path app_folder_;
  const AssetTable& assets_;
  std::shared_ptr<LogFile> log_file_;
  std::shared_ptr<ShellState> state_;
  std::unique_ptr<TaskPool> command_pool_;
  std::unique_ptr<TaskPool> network_pool_;
  std::unique_ptr<MaintenanceLoop> maintenance_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<WebWindow> main_;
  bool shut_down_ = false;
};

}  // namespace morvat
