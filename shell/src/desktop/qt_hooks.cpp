#include "desktop/qt_hooks.hpp"

#include <QCoreApplication>
#include <QThread>
#include <future>

#include "core/log.hpp"
#include "desktop/main_queue.hpp"
#include "desktop/web_window.hpp"

namespace morvat {

namespace {

bool on_main_thread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs `work` on the main thread and waits for its answer; from the main thread it runs at
// once (posting there and waiting would never end).
template <typename T>
T on_main(std::function<T()> work, T when_shut_down) {
  if (on_main_thread()) return work();
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> answer = done->get_future();
  if (!MainQueue::post([work = std::move(work), done] { done->set_value(work()); }))
    return when_shut_down;
  return answer.get();
}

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

void QtAppControl::request_exit(int status) {
  MainQueue::post([status] { QCoreApplication::exit(status); });
}

void QtAppControl::restart() {
  restart_.store(true);
  if (on_main_thread()) {
    QCoreApplication::exit(0);
    return;
  }
  if (!MainQueue::post([] { QCoreApplication::exit(0); })) {
    // The event loop is already ending; the exit path still sees the request.
    log_warn(log_targets::kLifecycle, "restart: the event loop is already ending");
  }
  std::unique_lock lk(m_);
  cv_.wait(lk, [this] { return released_; });
}

void QtAppControl::let_go() {
  {
    std::lock_guard lk(m_);
    released_ = true;
  }
  cv_.notify_all();
}

std::shared_ptr<QtAppControl> make_qt_app_control() { return std::make_shared<QtAppControl>(); }

std::shared_ptr<WindowControl> make_qt_window_control() {
  return std::make_shared<QtWindowControl>();
}

}  // namespace morvat
