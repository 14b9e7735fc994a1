#pragma once
// A fixed set of worker threads that run posted tasks in the order they were posted.
//
// Invariants:
//  - a task runs at most once, on one of the pool's threads;
//  - an exception escaping a task is caught and reported to the failure handler; the worker
//    goes on with the next task;
//  - destruction stops taking tasks, destroys the tasks that never started (their destructors
//    run, so whatever they own is released or settled) and joins every worker after the
//    running tasks have ended.
//
// The shell keeps two: the command pool (blocking store, file and spooler work of the
// commands) and the network pool (back-end calls), so a stalled server never starves the store.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvat {

class TaskPool {
 public:
  // Called on the worker thread with the text of an exception that escaped a task.
  using FailureHandler = std::function<void(const std::string& what)>;

  TaskPool(std::string name, size_t threads, FailureHandler on_failure = {});
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues a task; answers false (and destroys the task) once the pool is stopping.
  bool post(std::function<void()> task);

  // Waits until no task runs and none is queued, or until `deadline`; answers whether the pool
  // is idle. At exit, a false answer means a task is stuck in a call that does not return: the
  // destructor would wait for it.
  bool idle_by(std::chrono::steady_clock::time_point deadline);

  const std::string& name() const { return name_; }
  size_t thread_count() const { return workers_.size(); }

 private:
  void run_worker();

  std::string name_;
  FailureHandler on_failure_;
  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;          // a task has ended
  std::deque<std::function<void()>> queue_;  // guarded by m_
  size_t running_ = 0;                       // guarded by m_
  bool stopping_ = false;                    // guarded by m_
  std::vector<std::thread> workers_;
};

}  // namespace morvat
