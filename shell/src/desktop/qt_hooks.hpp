#pragma once
// The desktop program's adapters of the host ports (ports/host.hpp): ending the event loop and
// the main window's kiosk mode, carried out on the main thread whichever thread asks.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ports/host.hpp"

namespace morvat {

// Ending and restarting the application. restart() (off the main thread) records the request,
// asks the event loop to end and waits until the exit path calls let_go(), which it does once
// the store is closed and the windows are gone, before the pools are joined; the program then
// starts again (run_app.hpp). Called on the main thread it does not wait.
class QtAppControl : public AppControl {
 public:
  void request_exit(int status) override;
  void restart() override;
  bool restart_requested() const { return restart_.load(); }
  // Lets every thread waiting in restart() go; later calls of restart() do not wait.
  void let_go();

 private:
  std::atomic<bool> restart_{false};
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;  // guarded by m_
};

std::shared_ptr<QtAppControl> make_qt_app_control();
std::shared_ptr<WindowControl> make_qt_window_control();

}  // namespace morvat
