#include "desktop/qt_hooks.hpp"

#include <QCoreApplication>

#include "desktop/main_queue.hpp"
#include "desktop/web_window.hpp"

namespace morvat {

namespace {

class QtAppControl : public AppControl {
 public:
  void request_exit(int status) override {
    MainQueue::post([status] { QCoreApplication::exit(status); });
  }
};

class QtWindowControl : public WindowControl {
 public:
  Status<std::string> apply_kiosk(bool kiosk) override {
    return on_main<Status<std::string>>(
        [kiosk]() -> Status<std::string> {
          WebWindow* main = find_window("main");
          if (!main) return Unit{};  // no main window: nothing to do
          return main->set_kiosk(kiosk);
        },
        Status<std::string>(err(std::string("the application is shutting down"))));
  }
};

}  // namespace

std::shared_ptr<AppControl> make_qt_app_control() { return std::make_shared<QtAppControl>(); }

std::shared_ptr<WindowControl> make_qt_window_control() {
  return std::make_shared<QtWindowControl>();
}

}  // namespace morvat
