/*
 * Runs posted tasks on a fixed set of threads around one mutex-guarded queue. A post wakes one
 * worker, which takes the front task, runs it unlocked and counts it as running until its captures
 * are gone. Waiting for idleness watches that count and the queue; destruction sets the stop flag,
 * empties the queue and joins.
 */
#include "task_pool.hpp"

#include <exception>

namespace morvat {

TaskPool::TaskPool(std::string name, size_t threads, FailureHandler on_failure)
    : name_(std::move(name)), on_failure_(std::move(on_failure)) {
  // With no worker a posted task would wait forever, so zero becomes one.
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run_worker(); });
}

TaskPool::~TaskPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lk(m_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  cv_.notify_all();
  dropped.clear();  // outside the lock: a task's destructor may post or log
  for (auto& w : workers_) w.join();
}

bool TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lk(m_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

bool TaskPool::idle_by(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(m_);
  return idle_cv_.wait_until(lk, deadline, [&] { return running_ == 0 && queue_.empty(); });
}

void TaskPool::run_worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lk(m_);
      cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the lock that took the task off the queue, so idle_by cannot find it in
      // neither place.
      ++running_;
    }
    try {
      task();
    } catch (const std::exception& e) {
      if (on_failure_) on_failure_(e.what());
    } catch (...) {
      if (on_failure_) on_failure_("unknown exception");
    }
    task = nullptr;  // what the task holds goes with it, before it counts as ended
    {
      std::lock_guard lk(m_);
      --running_;
    }
    idle_cv_.notify_all();
  }
}

}  // namespace morvat
