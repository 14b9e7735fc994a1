/*
 * Runs the dispatcher against small commands and real pools, checking name lookup, argument
 * refusals, escaped exceptions, the thread a body runs on and calls dropped by a stopping pool.
 * The fixture's call helper sends one PageCall, waits until the responder has been released and
 * returns the answer with the number of times the responder fired. Answers are compared as exact
 * JSON text, so a new wording in the argument reader or the error messages fails here. The drop
 * test builds its own table and single-worker pool, because it must decide when the pool stops.
 */
#include "dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "state/shell_state.hpp"
#include "task_pool.hpp"

namespace morvat {

struct FlagArgs {
  bool busy = false;
};
// Stands outside the unnamed namespace below because a specialization must be declared in a
// namespace that encloses its template. It also has to come before the first
// read_command_args<FlagArgs>.
template <>
struct RecordSpec<FlagArgs> {
  // Appears in refusals of a wrong JSON type: "expected struct FlagArgs".
  static constexpr std::string_view name = "FlagArgs";
  static constexpr auto fields = std::make_tuple(field("busy", &FlagArgs::busy));
};

namespace {

struct Answer {
  bool ok;
  std::string text;
  int calls;
};

// Runs `done` when it is destroyed: a responder that holds one has been let go by the dispatcher
// once it fires, so no later answer can come.
class OnRelease {
 public:
  explicit OnRelease(std::function<void()> done) : done_(std::move(done)) {}
  ~OnRelease() { done_(); }

 private:
  std::function<void()> done_;
};

// A table of test commands shaped like the real ones, and a responder that counts its calls.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : pool_("test", 2) {
    table_.add({"flag_sync", CommandMode::Sync, [](CommandContext& ctx) -> CommandResult {
                  auto args = read_command_args<FlagArgs>(ctx);
                  if (!args) return err(args.error());
                  return Json(args->busy);
                }});
    table_.add({"flag_async", CommandMode::Async, [this](CommandContext& ctx) -> CommandResult {
                  async_thread_ = std::this_thread::get_id();
                  auto args = read_command_args<FlagArgs>(ctx);
                  if (!args) return err(args.error());
                  return Json::object({{"busy", args->busy}});
                }});
    table_.add({"no_args", CommandMode::Async,
                [](CommandContext&) -> CommandResult { return Json(nullptr); }});
    table_.add({"throws", CommandMode::Async, [](CommandContext&) -> CommandResult {
                  throw std::runtime_error("boom");
                }});
    // Returns its error instead of throwing, so the code and message reach the page unchanged; the
    // "throws" command covers the INTERNAL wrapping.
    table_.add({"fails_sync", CommandMode::Sync, [](CommandContext&) -> CommandResult {
                  return err(new_ipc_error(codes::kBusy, messages::kBusy));
                }});
  }

  // Waits for the answer and then for the dispatcher to let go of the responder, so that a
  // second answer would have been counted.
  std::optional<Answer> call(const std::string& name, CallBody body) {
    auto count = std::make_shared<std::atomic<int>>(0);
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    std::promise<void> released;
    auto let_go = released.get_future();
    auto guard = std::make_shared<OnRelease>([&released] { released.set_value(); });
    PageCall c{name, std::move(body), "main",
               [count, promise, guard](bool ok, std::string text) {
                 // Only the first answer may set the promise, since a second set_value would
                 // throw. Later answers just raise the count, and the test then sees calls differ
                 // from 1.
                 if (count->fetch_add(1) == 0) promise->set_value({ok, std::move(text)});
               }};
    // Leaves the responder as the sole owner of the guard. With this reference kept, let_go.get()
    // would wait forever.
    guard.reset();
    const bool known = dispatch_command(table_, state_, pool_, std::move(c));
    let_go.get();
    // An unknown name destroys the responder uncalled, so the wait above ends in that case too.
    // The answer must not be read then: the local promise is still alive and unset, and
    // future.get() would block.
    if (!known) return std::nullopt;
    auto [ok, text] = future.get();
    return Answer{ok, text, count->load()};
  }

  // The table and the state are declared before the pool, so they are destroyed after it and a
  // task still running at teardown finds them alive.
  CommandTable table_;
  ShellState state_;
  TaskPool pool_;
  std::thread::id async_thread_;
};

TEST_F(DispatcherTest, UnknownNamesAreNotAnswered) {
  // Wrong case, a trailing blank, an empty name and a name that this table lacks: lookup neither
  // folds nor trims.
  for (const char* name : {"Flag_Sync", "flag_sync ", "", "app_state"}) {
    EXPECT_FALSE(call(name, CallBody::json("null")).has_value()) << name;
  }
  EXPECT_EQ(unknown_command_rejection("App_State"), "\"Command App_State not found\"");
}

TEST_F(DispatcherTest, AnswersEachCallExactlyOnce) {
  struct Case {
    const char* name;
    CallBody body;
    bool ok;
    const char* text;
  };
  // An array fills the fields by position, so [true] sets busy. A null counts as an empty object
  // and therefore fails on the missing field, not on its type. The binary body is refused before
  // the record is read, which is why its message has no command name in front.
  const Case cases[] = {
      {"flag_sync", CallBody::json("[true]"), true, "true"},
      {"flag_sync", CallBody::json(R"({"busy":false})"), true, "false"},
      {"flag_async", CallBody::json(R"({"busy":true})"), true, R"({"busy":true})"},
      {"flag_sync", CallBody::bytes("\x01\x02"), false,
       R"({"code":"INVALID_INPUT","message":"arguments must be a JSON object"})"},
      {"flag_sync", CallBody::json("null"), false,
       R"({"code":"INVALID_INPUT","message":"flag_sync: missing field `busy`"})"},
      {"flag_async", CallBody::json(R"({"busy":true,"extra":1})"), false,
       R"({"code":"INVALID_INPUT","message":"flag_async: unknown field `extra`, expected `busy`"})"},
      {"flag_async", CallBody::json(R"({"busy":true,"busy":true})"), false,
       R"({"code":"INVALID_INPUT","message":"flag_async: duplicate field `busy`"})"},
      {"flag_sync", CallBody::json("7"), false,
       R"({"code":"INVALID_INPUT","message":"flag_sync: invalid type: integer `7`, expected struct FlagArgs"})"},
      // Commands without arguments never look at the body.
      {"no_args", CallBody::bytes("\xff"), true, "null"},
      {"no_args", CallBody::json("{not json"), true, "null"},
      {"throws", CallBody::json("null"), false,
       R"({"code":"INTERNAL","message":"background task failed: boom"})"},
      {"fails_sync", CallBody::json("null"), false,
       R"({"code":"BUSY","message":"orders or payments are still being sent"})"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.body);
    // Must stop the test on failure, because the next lines dereference the answer.
    ASSERT_TRUE(a.has_value()) << c.name;
    EXPECT_EQ(a->ok, c.ok) << c.name << " " << c.body.data;
    EXPECT_EQ(a->text, c.text) << c.name << " " << c.body.data;
    EXPECT_EQ(a->calls, 1) << c.name;
  }
}

TEST_F(DispatcherTest, SyncAnswersBeforeReturningAsyncRunsOnThePool) {
  // A plain bool is enough: a sync command answers on this thread before dispatch_command returns.
  // An async command here would need synchronisation.
  bool answered = false;
  PageCall sync{"flag_sync", CallBody::json("[true]"), "main",
                [&](bool, std::string) { answered = true; }};
  ASSERT_TRUE(dispatch_command(table_, state_, pool_, std::move(sync)));
  EXPECT_TRUE(answered);

  ASSERT_TRUE(call("flag_async", CallBody::json("[true]")).has_value());
  // The body stores its thread id before it reads its arguments, and call has waited for the
  // answer, so the id is set by now.
  EXPECT_NE(async_thread_, std::this_thread::get_id());
}

TEST(DispatcherPoolTest, ACallDroppedByAStoppingPoolIsStillAnswered) {
  // The first call runs until the second, queued behind it, has been dropped and answered.
  CommandTable table;
  std::promise<void> started, dropped;
  auto running = started.get_future();
  // Shared because the lambda below is stored in a std::function, which needs a copyable callable,
  // and a plain std::future can only be moved.
  auto released = dropped.get_future().share();
  table.add({"wait", CommandMode::Async, [&started, released](CommandContext&) -> CommandResult {
               started.set_value();
               released.wait();
               return Json(1);
             }});
  ShellState state;
  std::vector<std::pair<bool, std::string>> answers;
  std::mutex m;
  // Runs on the worker for the finished call and during the pool's shutdown for the dropped one,
  // hence the mutex. The refusal is what frees the running body.
  auto record = [&](bool ok, std::string text) {
    std::lock_guard lk(m);
    if (!ok) dropped.set_value();
    answers.emplace_back(ok, std::move(text));
  };
  {
    TaskPool pool("one", 1);
    ASSERT_TRUE(dispatch_command(table, state, pool, PageCall{"wait", CallBody::json("null"), "", record}));
    // The worker must be inside the first call before the second is queued. Otherwise both could
    // be dropped, and the second refusal would set an already set promise, which throws.
    running.get();
    ASSERT_TRUE(dispatch_command(table, state, pool, PageCall{"wait", CallBody::json("null"), "", record}));
    // The pool's destructor drops the queued call (which answers it and so releases the
    // running one) and waits for the running one.
  }
  std::lock_guard lk(m);
  ASSERT_EQ(answers.size(), 2u);
  int ok = 0;
  for (const auto& [is_ok, text] : answers) {
    if (is_ok) {
      ++ok;
      EXPECT_EQ(text, "1");
    } else {
      EXPECT_EQ(text, R"({"code":"INTERNAL","message":"background task failed: the task was dropped before it ran"})");
    }
  }
  // With exactly two answers, one success means that the other was the refusal checked above.
  EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace morvat
