#include "dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "state/shell_state.hpp"
#include "task_pool.hpp"

namespace morvat {

struct FlagArgs {
  bool busy = false;
};
template <>
struct RecordSpec<FlagArgs> {
  static constexpr std::string_view name = "FlagArgs";
  static constexpr auto fields = std::make_tuple(field("busy", &FlagArgs::busy));
};

namespace {

struct Answer {
  bool ok;
  std::string text;
  int calls;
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
    table_.add({"fails_sync", CommandMode::Sync, [](CommandContext&) -> CommandResult {
                  return err(new_ipc_error(codes::kBusy, messages::kBusy));
                }});
  }

  std::optional<Answer> call(const std::string& name, CallBody body) {
    auto count = std::make_shared<std::atomic<int>>(0);
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    PageCall c{name, std::move(body), "main", [count, promise](bool ok, std::string text) {
                 if (count->fetch_add(1) == 0) promise->set_value({ok, std::move(text)});
               }};
    if (!dispatch_command(table_, state_, pool_, std::move(c))) return std::nullopt;
    auto [ok, text] = future.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a second answer would show
    return Answer{ok, text, count->load()};
  }

  CommandTable table_;
  ShellState state_;
  TaskPool pool_;
  std::thread::id async_thread_;
};

TEST_F(DispatcherTest, UnknownNamesAreNotAnswered) {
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
    ASSERT_TRUE(a.has_value()) << c.name;
    EXPECT_EQ(a->ok, c.ok) << c.name << " " << c.body.data;
    EXPECT_EQ(a->text, c.text) << c.name << " " << c.body.data;
    EXPECT_EQ(a->calls, 1) << c.name;
  }
}

TEST_F(DispatcherTest, SyncAnswersBeforeReturningAsyncRunsOnThePool) {
  bool answered = false;
  PageCall sync{"flag_sync", CallBody::json("[true]"), "main",
                [&](bool, std::string) { answered = true; }};
  ASSERT_TRUE(dispatch_command(table_, state_, pool_, std::move(sync)));
  EXPECT_TRUE(answered);

  ASSERT_TRUE(call("flag_async", CallBody::json("[true]")).has_value());
  EXPECT_NE(async_thread_, std::this_thread::get_id());
}

TEST(DispatcherPoolTest, ACallDroppedByAStoppingPoolIsStillAnswered) {
  CommandTable table;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> started;
  std::atomic<bool> first{true};
  table.add({"wait", CommandMode::Async, [released, &started, &first](CommandContext&) -> CommandResult {
               if (first.exchange(false)) started.set_value();
               released.wait();
               return Json(1);
             }});
  ShellState state;
  std::vector<std::pair<bool, std::string>> answers;
  std::mutex m;
  auto record = [&](bool ok, std::string text) {
    std::lock_guard lk(m);
    answers.emplace_back(ok, std::move(text));
  };
  std::thread releaser;
  {
    TaskPool pool("one", 1);
    ASSERT_TRUE(dispatch_command(table, state, pool, PageCall{"wait", CallBody::json("null"), "", record}));
    ASSERT_TRUE(dispatch_command(table, state, pool, PageCall{"wait", CallBody::json("null"), "", record}));
    // The first call runs (the second waits behind it) before the pool stops, however loaded
    // the machine; the release comes well after the stop began.
    started.get_future().wait();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      release.set_value();
    });
    // The pool's destructor drops the queued call and waits for the running one.
  }
  releaser.join();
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
  EXPECT_EQ(ok, 1);
}

}  // namespace
}  // namespace morvat
