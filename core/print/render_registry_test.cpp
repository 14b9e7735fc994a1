// The pending render: registration, completion by exact job id, and the races around the
// worker's time-out.
#include "core/print/render_registry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace morvat {
namespace {

using namespace std::chrono_literals;

// Matches both the code and the message, so a failure with the same code but another text does not
// pass.
bool is_not_found(const Status<IpcError>& s) {
  return !s && s.error() == IpcError{"NOT_FOUND", "no print job is waiting for this render"};
}

// The three near misses differ in case, a trailing blank and a missing last character; the success
// after them also shows that a refused answer leaves the registration in place.
TEST(RenderRegistry, DeliversOnceToTheExactJob) {
  PendingRenderSlot slot;
  auto [reply, wait] = make_render_channel();
  register_pending_render(slot, "job-1", std::move(reply));

  EXPECT_TRUE(is_not_found(complete_pending_render(slot, "JOB-1", RenderFailed{"case"})));
  EXPECT_TRUE(is_not_found(complete_pending_render(slot, "job-1 ", RenderFailed{"blank"})));
  EXPECT_TRUE(is_not_found(complete_pending_render(slot, "job-", RenderFailed{"prefix"})));
  // A match empties the slot, which is why repeating the same id two lines below is refused.
  ASSERT_TRUE(complete_pending_render(slot, "job-1", RenderMeasured{405}));
  EXPECT_FALSE(slot.pending.has_value());
  EXPECT_TRUE(is_not_found(complete_pending_render(slot, "job-1", RenderMeasured{1})));

  RenderWaitEnd end = wait.wait_for(0ms);  // already there: taken whatever the deadline
  ASSERT_TRUE(std::holds_alternative<RenderOutcome>(end));
  // 405 and not 1: the refused second answer did not overwrite the one already delivered.
  EXPECT_EQ(std::get<RenderMeasured>(std::get<RenderOutcome>(end)).page_length, 405u);
  // An outcome can be taken once; with the reply half used up, the next wait reports a closed
  // channel and not a time-out.
  EXPECT_TRUE(std::holds_alternative<RenderChannelClosed>(wait.wait_for(0ms)));
}

TEST(RenderRegistry, RacesAroundTheWorkersWait) {
  // Each row: what happens to the registration of job "a" before the answer for `answer_id`
  // arrives, what the answer command gets, and what the worker's wait ends with.
  enum class WorkerEnd { Outcome, Closed, TimedOut };
  struct Case {
    const char* what;
    // Runs between registration and answer, and gets both the slot and the waiting half so that a
    // row can act as the worker or as a later job.
    std::function<void(PendingRenderSlot&, RenderWait&)> before;
    const char* answer_id;
    bool answer_ok;
    WorkerEnd worker;
    bool slot_keeps_a;
  };
  const Case cases[] = {
      {"answer while the worker waits", [](auto&, auto&) {}, "a", true, WorkerEnd::Outcome, false},
      {"answer after the worker closed its half, before its clear",
       [](auto&, RenderWait& w) { w.close(); }, "a", true, WorkerEnd::Closed, false},
      {"answer after the clear",
       [](PendingRenderSlot& s, RenderWait& w) { w.close(); clear_pending_render(s); }, "a", false,
       WorkerEnd::Closed, false},
      {"answer for an earlier job", [](auto&, auto&) {}, "older", false, WorkerEnd::TimedOut, true},
      {"a newer registration replaces a",
       [](PendingRenderSlot& s, RenderWait&) {
         // Registering "b" drops the reply half held for "a", so the first wait ends as closed at
         // once, and the answer for "a" finds only "b" in the slot.
         auto [r, w] = make_render_channel();
         register_pending_render(s, "b", std::move(r));
       },
       "a", false, WorkerEnd::Closed, false},
      {"answer with an empty slot", [](PendingRenderSlot& s, RenderWait&) { clear_pending_render(s); },
       "a", false, WorkerEnd::Closed, false},
  };
  for (const auto& c : cases) {
    PendingRenderSlot slot;
    auto [reply, wait] = make_render_channel();
    register_pending_render(slot, "a", std::move(reply));
    c.before(slot, wait);
    auto answered = complete_pending_render(slot, c.answer_id, RenderFailed{"r"});
    EXPECT_EQ(answered.ok(), c.answer_ok) << c.what;
    if (!answered.ok()) {
      EXPECT_TRUE(is_not_found(answered)) << c.what;
    }
    // True just for the "older" row: a wrong id must not disturb the job that is registered, while
    // the replacing row leaves "b" here.
    EXPECT_EQ(slot.pending && slot.pending->job_id == "a", c.slot_keeps_a) << c.what;
    // Short because one row really runs into the time-out: there the slot still holds the reply
    // half, so the channel is open but silent.
    const RenderWaitEnd end = wait.wait_for(1ms);
    const WorkerEnd got = std::holds_alternative<RenderOutcome>(end)        ? WorkerEnd::Outcome
                          : std::holds_alternative<RenderChannelClosed>(end) ? WorkerEnd::Closed
                                                                             : WorkerEnd::TimedOut;
    EXPECT_EQ(got, c.worker) << c.what;
  }
}

TEST(RenderRegistry, DroppedOutcomesReleaseTheirRaster) {
  auto bitmaps = std::make_shared<std::vector<MonoBitmap>>();
  bitmaps->push_back(*MonoBitmap::from_packed(8, 1, {0xFF}));
  // The weak pointer does not keep the bitmaps alive, and the one strong pointer is moved into the
  // outcome, so expiry proves that nothing kept a copy.
  std::weak_ptr<const std::vector<MonoBitmap>> watch = bitmaps;
  PendingRenderSlot slot;
  EXPECT_TRUE(is_not_found(complete_pending_render(slot, "x", RenderRaster{std::move(bitmaps)})));
  EXPECT_TRUE(watch.expired());

  auto [reply, wait] = make_render_channel();
  register_pending_render(slot, "x", std::move(reply));
  // The worker's half is closed but the job is still registered, so the command below succeeds
  // although nobody can receive the raster, which must then be freed.
  wait.close();
  auto again = std::make_shared<std::vector<MonoBitmap>>();
  watch = again;
  EXPECT_TRUE(complete_pending_render(slot, "x", RenderRaster{std::move(again)}));
  EXPECT_TRUE(watch.expired());
}

TEST(RenderRegistry, AWaitingWorkerWakesOnTheAnswer) {
  PendingRenderSlot slot;
  auto [reply, wait] = make_render_channel();
  register_pending_render(slot, "job", std::move(reply));
  std::thread window([&] {
    // Gives the main thread time to enter its wait first; the expectations hold in either order.
    std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(complete_pending_render(slot, "job", RenderFailed{"invalid payload"}));
  });
  // A generous bound: the answer, not the time-out, must end the wait.
  const RenderWaitEnd end = wait.wait_for(60s);
  // Joined before the ASSERT, which returns from the test on failure: destroying a thread that is
  // still joinable would terminate the whole program.
  window.join();
  ASSERT_TRUE(std::holds_alternative<RenderOutcome>(end));
  EXPECT_EQ(std::get<RenderFailed>(std::get<RenderOutcome>(end)).reason, "invalid payload");
}

}  // namespace
}  // namespace morvat
