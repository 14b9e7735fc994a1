#include "desktop/main_queue.hpp"

#include <QMetaObject>
#include <QObject>
#include <mutex>

namespace morvat {

namespace {
std::mutex g_mutex;
QObject* g_context = nullptr;  // guarded by g_mutex
}  // namespace

void MainQueue::open(QObject* context) {
  std::lock_guard lk(g_mutex);
  g_context = context;
}

void MainQueue::close() {
  std::lock_guard lk(g_mutex);
  g_context = nullptr;
}

bool MainQueue::post(std::function<void()> task) {
  // The lock is held while posting so that close() cannot race a post into a context that
  // is about to be destroyed.
  std::lock_guard lk(g_mutex);
  if (!g_context) return false;
  return QMetaObject::invokeMethod(g_context, std::move(task), Qt::QueuedConnection);
}

}  // namespace morvat
