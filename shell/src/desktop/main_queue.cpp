#include "desktop/main_queue.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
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
  QObject* context = nullptr;
  {
    std::lock_guard lk(g_mutex);
    context = g_context;
    g_context = nullptr;
  }
  // The event loop has ended, so nothing else would run the tasks posted before now; a pool
  // thread may be waiting for one of them (a kiosk change) while shut-down joins the pools.
  // Run them here, outside the lock, since a task may post again (and is then dropped).
  if (context) QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}

bool MainQueue::post(std::function<void()> task) {
  // The lock is held while posting so that close() cannot race a post into a context that
  // is about to be destroyed.
  std::lock_guard lk(g_mutex);
  if (!g_context) return false;
  return QMetaObject::invokeMethod(g_context, std::move(task), Qt::QueuedConnection);
}

}  // namespace morvat

namespace morvat {

bool MainQueue::on_main_thread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace morvat
