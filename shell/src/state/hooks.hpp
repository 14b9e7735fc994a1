#pragma once
// What the host program lends the commands: the exit request, the opener, the main window's
// kiosk control and the start-with-the-system entry. The desktop program fills these with its
// Qt implementations; the command-line host with headless ones. Every operation may be called
// from any thread; an implementation that must work on the main thread posts there and waits.
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace morvat {

// Ends the application's event loop with an exit status (the exit path then closes the store).
class AppControl {
 public:
  virtual ~AppControl() = default;
  virtual void request_exit(int status) = 0;
};

// Opens a URL in the user's default browser, or shows a file in the file manager.
// Errors are the reason text.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status<std::string> open_url(const std::string& url) = 0;
  virtual Status<std::string> reveal_file(const std::filesystem::path& file) = 0;
};

// The main window. Kiosk on: full screen and not resizable; off: windowed and resizable.
// Without a main window it does nothing and succeeds.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual Status<std::string> apply_kiosk(bool kiosk) = 0;
};

// The per-user entry that starts the program when the user signs in.
class AutostartControl {
 public:
  virtual ~AutostartControl() = default;
  // Whether the entry is there now (the machine's real state, not a remembered one).
  virtual Result<bool, std::string> is_enabled() = 0;
  virtual Status<std::string> set_enabled(bool enabled) = 0;
};

struct ShellHooks {
  std::shared_ptr<AppControl> app;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<WindowControl> window;
  std::shared_ptr<AutostartControl> autostart;
};

}  // namespace morvat
