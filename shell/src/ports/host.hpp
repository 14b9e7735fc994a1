#pragma once
// Ports: what the host program lends the commands: ending the application and the main
// window's kiosk mode. The desktop program fills them with its Qt adapters
// (desktop/qt_hooks.hpp); the command-line host records the requests. Every operation may be
// called from any thread; an adapter that must work on the main thread posts there and waits.
#include <string>

#include "core/result.hpp"

namespace morvat {

// Ends the application's event loop with an exit status (the exit path then closes the store).
class AppControl {
 public:
  virtual ~AppControl() = default;
  virtual void request_exit(int status) = 0;
  // restart_app: ends the application and starts the installed program again with the same
  // arguments (R/current/bin/morvat-pos in a versioned layout). The desktop leaves its event
  // loop, closes the store and takes everything down, the calling pool thread being let go
  // (this call then returns, and its caller's answer reaches nobody), and replaces the process
  // image. The command-line host does not restart: it ends the process inside the call.
  virtual void restart() = 0;
};

// The main window. Kiosk on: full screen and not resizable; off: windowed and resizable.
// Without a main window it does nothing and succeeds.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual Status<std::string> apply_kiosk(bool kiosk) = 0;
};

}  // namespace morvat
