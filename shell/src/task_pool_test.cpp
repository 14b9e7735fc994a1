/*
 * Exercises the pool with real threads, using promises and futures to fix the order of events
 * instead of sleeping. One test spreads work over three workers; the others use a single worker,
 * so that a running task holds back the next one and the queue's state is known at each check.
 */
#include "task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

namespace morvat {
namespace {

TEST(TaskPoolTest, RunsEveryTaskOnItsWorkers) {
  std::atomic<int> done{0};
  std::mutex m;
  std::set<std::thread::id> threads;
  {
    TaskPool pool("p", 3);
    EXPECT_EQ(pool.thread_count(), 3u);
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 50; ++i) {
      // A std::function must be copyable and a promise is not, so the task holds it through a
      // shared_ptr.
      auto p = std::make_shared<std::promise<void>>();
      futures.push_back(p->get_future());
      ASSERT_TRUE(pool.post([&, p] {
        {
          std::lock_guard lk(m);
          threads.insert(std::this_thread::get_id());
        }
        ++done;
        p->set_value();
      }));
    }
    // Waits before the pool leaves scope, because its destructor would drop tasks that had not
    // started.
    for (auto& f : futures) f.get();
  }
  EXPECT_EQ(done.load(), 50);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(TaskPoolTest, AnEscapedExceptionIsReportedAndTheWorkerGoesOn) {
  std::promise<std::string> failure;
  auto failed = failure.get_future();
  std::promise<void> after;
  auto after_done = after.get_future();
  TaskPool pool("p", 1, [&](const std::string& what) { failure.set_value(what); });
  // With one worker, the second task can run only if the thread that caught this exception is
  // still going.
  pool.post([] { throw std::runtime_error("bad"); });
  pool.post([&] { after.set_value(); });
  EXPECT_EQ(failed.get(), "bad");
  after_done.get();
}

TEST(TaskPoolTest, DestructionDropsQueuedTasksAndJoinsRunningOnes) {
  std::atomic<bool> ran_second{false};
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  std::atomic<bool> first_finished{false};
  std::promise<void> started, second_dropped;
  auto started_f = started.get_future();
  auto dropped_f = second_dropped.get_future();
  // Fulfils second_dropped when the second task (which holds it) is destroyed.
  auto on_drop = std::shared_ptr<void>(nullptr, [&](void*) { second_dropped.set_value(); });
  {
    TaskPool pool("p", 1);
    pool.post([&] {
      started.set_value();
      // The first task waits for the second to be destroyed, so a destructor that joined before
      // dropping the queue would hang here.
      dropped_f.get();  // still running when the destructor drops the queue
      first_finished = true;
    });
    started_f.get();
    // Posted once the single worker is known to be busy, so it stays queued. After the two resets
    // below, its captures hold the last references to the int and to on_drop.
    pool.post([&, owned, on_drop] { ran_second = true; });
    owned.reset();
    on_drop.reset();
  }
  EXPECT_TRUE(first_finished.load());
  EXPECT_FALSE(ran_second.load());
  EXPECT_TRUE(watch.expired());  // the dropped task was destroyed
}

TEST(TaskPoolTest, IdleOnlyOnceNoTaskRunsOrWaits) {
  using namespace std::chrono_literals;
  TaskPool pool("p", 1);
  EXPECT_TRUE(pool.idle_by(std::chrono::steady_clock::now()));
  std::promise<void> release;
  auto released = release.get_future().share();
  // The shared future makes the lambda copyable. While it blocks the only worker, the empty task
  // behind it stays queued.
  pool.post([released] { released.wait(); });
  pool.post([] {});
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool.idle_by(asked + 50ms));  // a task stuck in a call: the deadline answers
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 50ms);
  release.set_value();
  EXPECT_TRUE(pool.idle_by(std::chrono::steady_clock::now() + 10s));  // the queued one ran too
}

}  // namespace
}  // namespace morvat
