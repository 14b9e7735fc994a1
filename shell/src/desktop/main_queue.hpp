#pragma once
// Posting work to the main thread from any thread. Everything that touches a window or a
// webview runs on the main thread; command pools and background loops post here.
//
// Invariant: a post made after close() is dropped, so a task that ends during shut-down never
// touches a window that is gone.
#include <functional>
#include <future>
#include <memory>

class QObject;

namespace morvat {

class MainQueue {
 public:
  // `context` lives on the main thread until close().
  static void open(QObject* context);
  // Called on the main thread once its event loop has ended: the tasks already posted run
  // now, so no thread is left waiting for an answer from the main thread.
  static void close();
  // Runs `task` on the main thread, later; answers false when the queue is closed.
  static bool post(std::function<void()> task);
  // Whether the calling thread is the main thread.
  static bool on_main_thread();
};

// Runs `work` on the main thread and waits for its answer; from the main thread it runs at
// once (posting there and waiting would never end). After close(): `when_closed`.
template <typename T>
T on_main(std::function<T()> work, T when_closed) {
  if (MainQueue::on_main_thread()) return work();
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> answer = done->get_future();
  if (!MainQueue::post([work = std::move(work), done] { done->set_value(work()); }))
    return when_closed;
  return answer.get();
}

}  // namespace morvat
