#include "desktop/main_queue.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <thread>

namespace morvat {
namespace {

// A pool thread waits for a task it posted to the main thread; the event loop ends before the
// task ran. Shut-down closes the queue and then joins the pools: the waiter must be answered by
// then, or the program never exits.
TEST(MainQueue, TasksPostedBeforeCloseRunAtCloseAndLaterOnesAreRefused) {
  int argc = 1;
  char arg0[] = "main_queue_test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  MainQueue::open(&app);

  std::promise<int> answer;
  std::future<int> waiting = answer.get_future();
  std::thread pool_thread([&] { ASSERT_TRUE(MainQueue::post([&] { answer.set_value(7); })); });
  pool_thread.join();

  MainQueue::close();  // no app.exec(): the loop is over
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 7);
  EXPECT_FALSE(MainQueue::post([] {}));
}

}  // namespace
}  // namespace morvat
