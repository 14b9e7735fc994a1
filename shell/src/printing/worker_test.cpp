// The print worker on a real store file with a fake host and a fake printer backend, driven
// cycle by cycle: each way a job ends, the drawer rule, an outcome the store refuses, the wait
// for the print page's listener, the expiry timing, and the thread's wake-up and stop.
#include "printing/worker.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/command_fixture.hpp"
#include "core/log.hpp"
#include "state/shell_state.hpp"
#include "state/store_open.hpp"

namespace morvat {
namespace {

using namespace std::chrono_literals;
using testing_support::CommandFixture;

constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The number is padded to twelve digits, so the id ends in its last digit. FakeHost uses that
// digit to name a job in its announcements: job 2 appears as "2", and job 12 does too.
std::string job_id(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "6f1c2a34-0000-4000-8000-%012d", n);
  return buf;
}

// What the render answer of the fake host is.
enum class Render { Measured, Raster, Failed, Closed, Never, NotDelivered };

// Stands in for the window. It answers a render request from inside send_render_request, on the
// worker's own thread, so the worker must have filled the pending slot before it sends.
class FakeHost : public PrintHost {
 public:
  explicit FakeHost(std::shared_ptr<ShellCore> core) : core_(std::move(core)) {}

  void ensure_print_window() override {
    std::lock_guard lk(m_);
    ++ensures;
  }
  bool print_page_listening() override {
    std::lock_guard lk(m_);
    return listening;
  }
  Status<std::string> send_render_request(const RenderRequest& request) override {
    // The choice is copied under the lock and acted on after it is released, so the pending slot
    // is never touched while m_ is held.
    Render how;
    {
      std::lock_guard lk(m_);
      renders.push_back(render_request_json(request));
      how = render;
    }
    auto& slot = core_->pending_render;
    switch (how) {
      // The slot is left filled here; clearing it after a failed delivery is the worker's task,
      // and EachWayAJobEnds checks that it was done.
      case Render::NotDelivered: return err(std::string("the window is gone"));
      case Render::Measured: (void)complete_pending_render(slot, request.job_id, RenderMeasured{777}); break;
      case Render::Failed: (void)complete_pending_render(slot, request.job_id, RenderFailed{"x"}); break;
      // Emptying the slot drops the reply end without an answer, which the worker sees as a closed
      // channel.
      case Render::Closed: clear_pending_render(slot); break;
      // The request still counts as delivered, so the worker waits until render_timeout.
      case Render::Never: break;
      case Render::Raster: {
        std::vector<MonoBitmap> copies;
        // The bitmaps are 8 dots wide, which packs into one byte a row, so a height of h needs
        // exactly h bytes. The content is blank because only the heights matter.
        for (uint32_t h : raster_heights) copies.push_back(*MonoBitmap::from_packed(8, h, std::vector<uint8_t>(h)));
        (void)complete_pending_render(
            slot, request.job_id,
            RenderRaster{std::make_shared<const std::vector<MonoBitmap>>(std::move(copies))});
        break;
      }
    }
    return Unit{};
  }
  void notify_job_updated(const PrintJob& job) override {
    {
      std::lock_guard lk(m_);
      // Gives lines such as "1 printing" or "1 failed NO_PRINTER", with the code only when the job
      // carries one.
      updates.push_back(job.id.substr(job.id.size() - 1) + " " + print_job_status_text(job.status) +
                        (job.error_code ? " " + *job.error_code : ""));
    }
    cv_.notify_all();
  }

  // Waits until `n` announcements were made; false after 20 s.
  bool wait_updates(size_t n) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, 20s, [&] { return updates.size() >= n; });
  }
  // Takes the list and leaves it empty, so the next expectation sees only what was announced
  // since.
  std::vector<std::string> taken_updates() {
    std::lock_guard lk(m_);
    return std::exchange(updates, {});
  }

  // The tests write the settings below without the lock, which holds only because they do so while
  // the loop runs on the test's own thread.
  std::mutex m_;
  std::condition_variable cv_;
  bool listening = true;
  Render render = Render::Measured;
  std::vector<uint32_t> raster_heights;
  int ensures = 0;
  std::vector<std::string> renders;
  std::vector<std::string> updates;

 private:
  std::shared_ptr<ShellCore> core_;
};

// Joins the command fixture, whose commands queue and read jobs, with the fake host and a captured
// log. Expected lines are compared as whole lists, so an unexpected log line fails a test too.
class WorkerTest : public ::testing::Test, public CommandFixture {
 protected:
  void SetUp() override {
    // The sink holds a pointer to this fixture, so TearDown must remove it before the fixture
    // goes. It locks because a worker thread may be logging while the test reads.
    set_log_sink([this](LogLevel level, std::string_view target, std::string_view msg) {
      std::lock_guard lk(log_m_);
      lines_.push_back(std::string(log_level_name(level)) + " " + std::string(target) + " " + std::string(msg));
    });
  }
  void TearDown() override { set_log_sink({}); }

  void activate(bool drawer_pulse = false) {
    activate_device(kDevice);
    Settings s;
    s.printer_name = "Till";
    s.paper = Paper::Mm58;
    s.drawer_pulse = drawer_pulse;
    state.core->replace_settings(s);
    host = std::make_shared<FakeHost>(state.core);
  }

  // Builds the configuration from the fixture's current fields, so timeouts must be changed before
  // the call. The monotonic clock is different: the lambda reads the field at every use, so a test
  // moves time under a living loop. That field has no lock, and the tests with a real thread put
  // the steady clock in its place.
  PrintWorkerConfig config() {
    PrintWorkerConfig c;
    c.printer = printers;
    c.host = host;
    c.core = state.core;
    c.render_timeout = render_timeout;
    c.print_timeout = print_timeout;
    c.idle_poll = 10ms;
    c.monotonic = [this] { return monotonic; };
    return c;
  }

  // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
  void must(const std::string& name, const std::string& json) {
    auto a = call(name, json);
    ASSERT_TRUE(a.ok) << name << ": " << a.text;
  }
  // The payload carries the job's number, which lets a test see that the right payload reached the
  // window.
  void queue_test_print(int n) {
    must("print_enqueue_test", R"({"job_id":")" + job_id(n) + R"(","payload":{"slip":)" + std::to_string(n) + "}}");
  }
  // An automatic job with its receipt attached, asking for the drawer.
  void queue_sale(int n, bool open_drawer) {
    // Enqueued first, the job awaits its receipt and cannot be claimed; attaching the receipt in
    // the second call queues it.
    must("print_enqueue_auto", R"({"job_id":")" + job_id(n) + R"(","settlement_id":"s-)" + std::to_string(n) +
                                   R"(","copies":2,"context":{}})");
    must("print_attach_receipt", R"({"job_id":")" + job_id(n) + R"(","receipt_id":"r-)" + std::to_string(n) +
                                     R"(","payload":{},"open_drawer":)" + (open_drawer ? "true" : "false") + "}");
  }
  void exec(const std::string& text) {
    // Uses the store's own connection. A TEMP trigger is visible only to the connection that made
    // it, so made here it also acts on the worker's writes.
    auto slot = state.core->lock_store();
    char* msg = nullptr;
    ASSERT_EQ(sqlite3_exec(slot->store->db(), text.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  }
  // The status with the error code behind it, such as "failed RENDER_TIMEOUT", or "none" for an
  // unknown job.
  std::string status_of(int n) {
    auto a = call("print_job_get", R"({"job_id":")" + job_id(n) + R"("})");
    auto j = Json::parse(a.text);
    return j.is_null() ? "none" : j["status"].get<std::string>() + (j["error_code"].is_null() ? "" : " " + j["error_code"].get<std::string>());
  }
  std::vector<std::string> taken_lines() {
    std::lock_guard lk(log_m_);
    return std::exchange(lines_, {});
  }

  std::shared_ptr<FakeHost> host;
  std::chrono::milliseconds render_timeout = 20s;
  std::chrono::milliseconds print_timeout = 60s;
  std::chrono::steady_clock::time_point monotonic{};

 private:
  std::mutex log_m_;
  std::vector<std::string> lines_;
};

const std::string kWorker = "WARN morvat_pos::printing::worker ";

std::vector<std::string> with_id(std::vector<std::string> lines, const std::string& id) {
  for (auto& l : lines) {
    // Replaces the first "{id}" of a line; the expected lines hold at most one.
    if (auto at = l.find("{id}"); at != std::string::npos) l.replace(at, 4, id);
  }
  return lines;
}

// Runs each case as one cycle with a job and loop of its own, and checks the announcements, the
// stored status, the request to the window, the request to the printer and the log.
TEST_F(WorkerTest, EachWayAJobEnds) {
  struct Case {
    const char* name;
    bool printer = true;
    bool supported = true;
    Render render = Render::Measured;
    std::vector<uint32_t> raster;
    std::optional<PrintError> print_outcome;
    bool hold_print = false;
    std::string status;
    bool rendered = true;
    std::optional<uint32_t> printed_length;  // none: nothing printed
    std::vector<std::string> lines;  // "{id}" stands for the job's id
  };
  // A measured length of 777 must reach the printer unchanged. For raster copies the worker works
  // it out: 800 dots are 100 mm and give 1050, while 100 dots are 12.5 mm and give 350. A case
  // without a printed length must never reach the backend.
  const Case cases[] = {
      {"no printer", false, true, Render::Measured, {}, {}, false, "failed NO_PRINTER", false, {}, {}},
      {"unsupported", true, false, Render::Measured, {}, {}, false, "failed PRINTING_UNSUPPORTED", false, {}, {}},
      {"not delivered", true, true, Render::NotDelivered, {}, {}, false, "failed RENDER_FAILED", true, {},
       {kWorker + "print job {id}: render event not delivered: the window is gone"}},
      {"no answer", true, true, Render::Never, {}, {}, false, "failed RENDER_TIMEOUT", true, {}, {}},
      {"window failed", true, true, Render::Failed, {}, {}, false, "failed RENDER_FAILED", true, {}, {}},
      {"channel closed", true, true, Render::Closed, {}, {}, false, "failed RENDER_FAILED", true, {}, {}},
      {"measured", true, true, Render::Measured, {}, {}, false, "dispatched", true, 777u, {}},
      {"raster, tallest wins", true, true, Render::Raster, {400, 800, 600}, {}, false, "dispatched", true, 1050u, {}},
      {"short raster", true, true, Render::Raster, {100}, {}, false, "dispatched", true, 350u, {}},
      {"printer unavailable", true, true, Render::Measured, {},
       new_print_error("PRINTER_UNAVAILABLE", "the printer is not available"), false, "failed PRINTER_UNAVAILABLE",
       true, 777u, {kWorker + "print job {id} failed (PRINTER_UNAVAILABLE): the printer is not available"}},
      {"interrupted", true, true, Render::Measured, {}, PrintError{"cut off", "PRINT_FAILED", true}, false,
       "ambiguous", true, 777u, {kWorker + "print job {id} interrupted (PRINT_FAILED): cut off"}},
      {"print never ends", true, true, Render::Measured, {}, {}, true, "ambiguous", true, 777u, {}},
  };
  // Short limits, because the cases without an answer or an end run into them in real time.
  render_timeout = 30ms;
  print_timeout = 30ms;
  activate();
  // Kept because the case without a printer replaces the settings with empty ones, and the next
  // case needs these back.
  const Settings till = state.core->current_settings();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string j = job_id(++n);
    const std::string digit = j.substr(j.size() - 1);
    printers->supported = c.supported;
    printers->prints.clear();
    printers->print_outcome = c.print_outcome;
    printers->hold_prints = c.hold_print;
    host->render = c.render;
    host->raster_heights = c.raster;
    host->renders.clear();
    // Must come before the job is queued, since the job takes its printer from the settings of
    // that moment.
    state.core->replace_settings(c.printer ? till : Settings{});
    queue_test_print(n);
    // Drops what queueing may have logged, so the later comparison covers the cycle alone.
    taken_lines();
    // A new loop for each case, so neither a parked outcome nor a timer carries over.
    PrintWorkerLoop loop(config());
    EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
    // Two announcements however the job ends: one for the claim and one for the recorded result.
    EXPECT_EQ(host->taken_updates(), (std::vector<std::string>{digit + " printing", digit + " " + c.status}));
    EXPECT_EQ(status_of(n), c.status);
    EXPECT_EQ(host->renders.size(), c.rendered ? 1u : 0u);
    if (c.rendered) {
      // The paper and the payload come from the job; a test print is asked for in one copy.
      EXPECT_EQ(host->renders[0], R"({"job_id":")" + j + R"(","payload":{"slip":)" + std::to_string(n) +
                                      R"(},"paper":"58","copies":1})");
    }
    ASSERT_EQ(printers->prints.size(), c.printed_length ? 1u : 0u);
    if (c.printed_length) {
      const PrintJobRequest& p = printers->prints[0];
      EXPECT_EQ(p.window, "print");
      EXPECT_EQ(p.printer, "Till");
      EXPECT_EQ(p.page_length, *c.printed_length);
      EXPECT_EQ(p.copies, 1u);
      EXPECT_EQ(p.paper, Paper::Mm58);
      EXPECT_EQ(p.job_id, j);
      // Bitmaps are passed on only when the window sent them; a measured answer leaves the raster
      // empty.
      EXPECT_EQ(p.raster.has_value(), c.render == Render::Raster);
      if (p.raster) {
        EXPECT_EQ((*p.raster)->size(), c.raster.size());
      }
    }
    EXPECT_EQ(taken_lines(), with_id(c.lines, j));
    EXPECT_TRUE(printers->pulses.empty());
    // Nothing is left waiting, and a late answer is refused.
    EXPECT_FALSE(state.core->pending_render.pending.has_value());
    EXPECT_EQ(complete_pending_render(state.core->pending_render, j, RenderMeasured{1}).error().message,
              "no print job is waiting for this render");
  }
}

// Varies one condition at a time: the job's request, the setting, the print's result and the
// pulse's own result.
TEST_F(WorkerTest, TheDrawerOpensOnlyForADispatchedJobThatAsksWithThePulseOn) {
  struct Case {
    const char* name;
    bool open_drawer, drawer_pulse;
    std::optional<PrintError> print_outcome, pulse_outcome;
    bool hold_pulse;
    size_t pulses;
    std::vector<std::string> lines;  // "{id}" stands for the job's id
  };
  const PrintError unavailable = new_print_error("PRINTER_UNAVAILABLE", "the printer is not available");
  const Case cases[] = {
      {"asked, on", true, true, {}, {}, false, 1, {}},
      {"asked, setting off", true, false, {}, {}, false, 0, {}},
      {"not asked", false, true, {}, {}, false, 0, {}},
      {"print failed", true, true, unavailable, {}, false, 0,
       {kWorker + "print job {id} failed (PRINTER_UNAVAILABLE): the printer is not available"}},
      {"pulse fails", true, true, {}, unavailable, false, 1,
       {kWorker + "drawer pulse failed (PRINTER_UNAVAILABLE): the printer is not available"}},
      {"pulse never ends", true, true, {}, {}, true, 1, {kWorker + "drawer pulse timed out"}},
  };
  print_timeout = 30ms;
  activate();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string j = job_id(++n);
    printers->pulses.clear();
    printers->print_outcome = c.print_outcome;
    printers->pulse_outcome = c.pulse_outcome;
    printers->hold_pulses = c.hold_pulse;
    Settings s = state.core->current_settings();
    // Set again in every round, because the previous one ended with the printer called
    // "Elsewhere".
    s.printer_name = "Till";
    s.drawer_pulse = c.drawer_pulse;
    state.core->replace_settings(s);
    queue_sale(n, c.open_drawer);
    // The pulse goes to the job's own printer, not to the one chosen since.
    s.printer_name = "Elsewhere";
    state.core->replace_settings(s);
    taken_lines();
    PrintWorkerLoop loop(config());
    EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
    // Builds a list of as many "Till" entries as pulses are expected, so zero means an empty list.
    EXPECT_EQ(printers->pulses, std::vector<std::string>(c.pulses, "Till"));
    EXPECT_EQ(taken_lines(), with_id(c.lines, j));
    // Pulses that fail or never end still leave the job dispatched; only the print's own failure
    // shows in its status.
    EXPECT_EQ(status_of(n), c.print_outcome ? "failed PRINTER_UNAVAILABLE" : "dispatched");
  }
}

// Follows a refused outcome through a first failure, a second one and a late success, with another
// job queued behind it to show that nothing overtakes it.
TEST_F(WorkerTest, AnOutcomeTheStoreRefusedIsRecordedLaterAndAnnouncedWithoutAPulse) {
  activate(/*drawer_pulse=*/true);
  queue_sale(1, true);
  queue_test_print(2);
  // The dispatched write fails until the flag row exists.
  exec("CREATE TABLE flag (x); CREATE TEMP TRIGGER refuse BEFORE UPDATE OF status ON print_jobs "
       "WHEN NEW.status = 'dispatched' AND NOT EXISTS (SELECT 1 FROM flag) "
       "BEGIN SELECT RAISE(ABORT, 'disk said no'); END;");
  const std::string refused = "ERROR morvat_pos::printing::worker print job " + job_id(1) +
                              " outcome not recorded: STORE_SQLITE: local database error: disk said no";
  PrintWorkerLoop loop(config());
  taken_lines();
  // The paper was printed, yet the cycle reports NoJob because no outcome was stored.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_EQ(host->taken_updates(), std::vector<std::string>{"1 printing"});
  EXPECT_EQ(taken_lines(), std::vector<std::string>{refused});
  EXPECT_TRUE(loop.has_unrecorded_outcome());

  // Still refused: logged again; the queued job waits.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_EQ(taken_lines(), std::vector<std::string>{refused});
  EXPECT_EQ(status_of(1), "printing");
  EXPECT_EQ(status_of(2), "queued");

  exec("INSERT INTO flag VALUES (1)");
  // One cycle does both: it records and announces job 1, then claims and prints job 2. Processed
  // speaks of job 2 alone.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
  EXPECT_EQ(host->taken_updates(),
            (std::vector<std::string>{"1 dispatched", "2 printing", "2 dispatched"}));
  EXPECT_TRUE(printers->pulses.empty());  // the late record pulses nothing
  // One print for each job: the repeated recording of job 1 did not print it again.
  EXPECT_EQ(printers->prints.size(), 2u);
  EXPECT_TRUE(taken_lines().empty());
  EXPECT_FALSE(loop.has_unrecorded_outcome());
}

// The counterpart of the test before: here the retry is refused for a reason that no repetition
// can mend, so the outcome must not block the queue for good.
TEST_F(WorkerTest, AnOutcomeIsDroppedWhenTheStoreNoLongerHasTheJobPrinting) {
  activate();
  queue_test_print(1);
  queue_test_print(2);
  exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF status ON print_jobs WHEN NEW.status = 'dispatched' "
       "BEGIN SELECT RAISE(ABORT, 'disk said no'); END;");
  PrintWorkerLoop loop(config());
  loop.run_cycle();
  ASSERT_TRUE(loop.has_unrecorded_outcome());
  // Changes the row behind the worker's back to the state that reopening the store gives a job
  // left printing.
  exec("DROP TRIGGER refuse; UPDATE print_jobs SET status = 'ambiguous' WHERE id = '" + job_id(1) + "'");
  taken_lines();
  host->taken_updates();
  // The refusal is logged and the outcome let go, and the same cycle goes on to job 2.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
  EXPECT_EQ(taken_lines(), std::vector<std::string>{
                               "ERROR morvat_pos::printing::worker print job " + job_id(1) +
                               " outcome not recorded: PRINT_JOB_ILLEGAL_TRANSITION: print job " + job_id(1) +
                               " cannot complete while ambiguous"});
  EXPECT_FALSE(loop.has_unrecorded_outcome());
  // Job 1 is not announced, since its late outcome was never recorded.
  EXPECT_EQ(host->taken_updates(), (std::vector<std::string>{"2 printing", "2 dispatched"}));
}

// The job must stay queued while the page is deaf; a claim would turn it to printing and use up
// its one attempt.
TEST_F(WorkerTest, NothingIsClaimedUntilThePrintPageListens) {
  activate();
  queue_test_print(1);
  host->listening = false;
  PrintWorkerLoop loop(config());
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_EQ(status_of(1), "queued");
  EXPECT_TRUE(host->taken_updates().empty());
  EXPECT_EQ(host->ensures, 2);  // the window is still made every cycle
  host->listening = true;
  // The same loop picks the job up in the first cycle after the page listens, with no further
  // signal.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
  EXPECT_EQ(status_of(1), "dispatched");
}

// Two clocks are at work: the shell's clock decides whether a job is old enough to expire, and the
// monotonic one decides when the worker looks.
TEST_F(WorkerTest, ExpiryRunsAfterCyclesWithoutAJobOncePerPeriod) {
  activate();
  clock->set(1'000'000);
  must("print_enqueue_auto", R"({"job_id":")" + job_id(1) + R"(","settlement_id":"s-1","copies":1,"context":{}})");
  // The job is 600'001 ms old before the loop starts, so from here only the timing of the pass
  // keeps it from expiring.
  clock->set(1'000'000 + 600'001);
  PrintWorkerLoop loop(config());  // the start counts as the last pass
  // One millisecond short of the 60 s period; the next step completes it.
  monotonic += 59'999ms;
  loop.run_cycle();
  EXPECT_EQ(status_of(1), "awaiting_receipt");
  monotonic += 1ms;
  queue_test_print(2);
  // A cycle that processed a job checks no expiry.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::Processed);
  EXPECT_EQ(status_of(1), "awaiting_receipt");
  host->taken_updates();
  // The pass was due in the cycle before and was put off by the print, so it runs now without any
  // further time passing.
  EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_EQ(status_of(1), "expired");
  EXPECT_EQ(host->taken_updates(), std::vector<std::string>{"1 expired"});

  // The next pass counts its period from this one's start; a clock read behind it is no pass.
  must("print_enqueue_auto", R"({"job_id":")" + job_id(3) + R"(","settlement_id":"s-3","copies":1,"context":{}})");
  clock->advance(600'001);
  // Puts the monotonic clock before the last pass, where no pass may run.
  monotonic -= 5s;
  loop.run_cycle();
  // Undoes the 5 s and adds 59'999 ms, which again is one millisecond short of a period counted
  // from the last pass.
  monotonic += 5s + 59'999ms;
  loop.run_cycle();
  EXPECT_EQ(status_of(3), "awaiting_receipt");
  monotonic += 1ms;
  loop.run_cycle();
  EXPECT_EQ(status_of(3), "expired");
}

// No device is activated, so the store bodies answer NOT_ACTIVATED.
TEST_F(WorkerTest, WithoutAStoreTheWorkerPollsSilently) {
  host = std::make_shared<FakeHost>(state.core);
  PrintWorkerConfig c = config();
  // With no period an expiry pass is due in every cycle, so the silence is tested for the pass as
  // well as for the claim.
  c.expiry_period = 0ms;
  PrintWorkerLoop loop(c);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loop.run_cycle(), PrintWorkerLoop::Cycle::NoJob);
  EXPECT_TRUE(taken_lines().empty());
}

// Uses a real thread, with waits of an hour so that a missed wake-up or an ignored stop request
// shows up as a failure or a long delay.
TEST_F(WorkerTest, OnItsThreadTheWorkerWakesOnAJobAndStopsAtOnce) {
  activate();
  PrintWorkerConfig c = config();
  c.idle_poll = 1h;  // only the wake-up brings it round
  c.print_timeout = 1h;
  c.monotonic = [] { return std::chrono::steady_clock::now(); };
  // The fake printer hands back a task that does not end, so the worker waits in a place where it
  // watches the stop request.
  printers->hold_prints = true;
  {
    PrintWorker worker(c);
    queue_test_print(1);  // wakes it
    // The first announcement is the one for the claim, so the job is printing by now.
    ASSERT_TRUE(host->wait_updates(1));
    // Stopped in the middle of a print that never ends: the join is prompt.
  }
  // A stopped print yields no outcome, so the worker writes nothing after the claim.
  EXPECT_EQ(status_of(1), "printing");  // the next opening of the store makes it ambiguous
  reload();
  EXPECT_EQ(status_of(1), "ambiguous");
}

// A backend whose print call itself never returns until released, as a driver or spooler
// call stuck in the system would.
class StuckPrinters : public testing_support::FakePrinters {
 public:
  // Blocks before a task exists. The print timeout and the stop request act on the wait for a
  // task, so neither can end this call.
  PrintTask print_job(PrintJobRequest) override {
    {
      std::lock_guard lk(stuck_m_);
      entered_ = true;
    }
    stuck_cv_.notify_all();
    std::unique_lock lk(stuck_m_);
    stuck_cv_.wait(lk, [&] { return released_; });
    return PrintTask::ready(Unit{});
  }
  // Lets a test go on only when the worker is inside the call; false after 20 s.
  bool wait_entered() {
    std::unique_lock lk(stuck_m_);
    return stuck_cv_.wait_for(lk, 20s, [&] { return entered_; });
  }
  void release() {
    {
      std::lock_guard lk(stuck_m_);
      released_ = true;
    }
    stuck_cv_.notify_all();
  }

 private:
  std::mutex stuck_m_;
  std::condition_variable stuck_cv_;
  bool entered_ = false, released_ = false;
};

// Covers the path where the thread is let go, and then shows that it ends by itself and frees what
// it holds.
TEST_F(WorkerTest, StopReturnsWithinItsDeadlineWhileAPrintCallNeverReturns) {
  activate();
  auto stuck = std::make_shared<StuckPrinters>();
  PrintWorkerConfig c = config();
  c.printer = stuck;
  c.monotonic = [] { return std::chrono::steady_clock::now(); };
  // Watches the backend without keeping it alive, so its expiry tells when the thread has released
  // the last reference.
  std::weak_ptr<StuckPrinters> held = stuck;
  {
    PrintWorker worker(c);
    c = PrintWorkerConfig{};  // the thread owns the only copies of what it uses
    queue_test_print(1);
    // Stopping any earlier could find the thread in a wait it can leave, and stop would then
    // answer true.
    ASSERT_TRUE(stuck->wait_entered());
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.stop(asked + 200ms));
    const auto took = std::chrono::steady_clock::now() - asked;
    // The whole deadline is used before the thread is let go; the upper bound is generous to allow
    // for a slow machine.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 5s);
    // An hour is offered, but the first answer is returned without another wait.
    EXPECT_FALSE(worker.stop(asked + 1h));  // answered again at once
  }  // the destructor does not wait either
  // The store closes under the let-go thread; the job stays printing, as after a crash.
  (void)close_store(*state.core);
  // The call now returns, and the loop sees the stop request, gives no outcome and ends without
  // touching the closed store.
  stuck->release();
  stuck.reset();
  // The thread ends on its own once the call returns, and lets go of what it owned.
  for (int i = 0; i < 400 && !held.expired(); ++i) std::this_thread::sleep_for(50ms);
  // The polling allows 400 times 50 ms, which is 20 s, for the thread to finish.
  EXPECT_TRUE(held.expired());
  reload();
  EXPECT_EQ(status_of(1), "ambiguous");
}

// Driven by the shell's clock alone; the monotonic clock stands still, so no expiry pass mixes in.
TEST_F(WorkerTest, AWarningOnceAMinuteWhileJobsWaitForAPrintPageThatDoesNotListen) {
  activate();
  const std::string warning = kWorker + "print jobs waiting: 2; the print page does not listen";
  PrintWorkerLoop loop(config());
  // Moves the shell's clock, runs one cycle and returns just the lines logged since the last call.
  auto cycle_after = [&](int64_t ms) {
    clock->advance(ms);
    loop.run_cycle();
    return taken_lines();
  };
  // Not listening, nothing queued: no warning, however long.
  host->listening = false;
  // This cycle sets the first due time and counts nothing.
  EXPECT_TRUE(cycle_after(0).empty());
  // The check is due and finds an empty queue. It still moves the due time on by a minute, from
  // which the steps below are measured.
  EXPECT_TRUE(cycle_after(kWaitingJobsWarningMs).empty());
  queue_test_print(1);
  queue_test_print(2);
  taken_lines();
  // A minute after the last count, then once a minute while it lasts.
  EXPECT_TRUE(cycle_after(kWaitingJobsWarningMs - 1).empty());
  // Exactly at the due time the check runs, since only a reading below it is turned away.
  EXPECT_EQ(cycle_after(1), std::vector<std::string>{warning});
  EXPECT_TRUE(cycle_after(kWaitingJobsWarningMs - 1).empty());
  EXPECT_EQ(cycle_after(1), std::vector<std::string>{warning});
  // A page that listens again prints (one job a cycle); the minute starts over when it stops.
  host->listening = true;
  // A check would be due by now, but the page listens, so the cycle prints job 1 and forgets the
  // due time.
  EXPECT_TRUE(cycle_after(kWaitingJobsWarningMs).empty());
  EXPECT_EQ(status_of(1), "dispatched");
  host->listening = false;
  // A full minute has passed, yet this is the first silent cycle since the print, so it only
  // starts the count again.
  EXPECT_TRUE(cycle_after(kWaitingJobsWarningMs).empty());
  // One job was printed in between, so the count is 1.
  EXPECT_EQ(cycle_after(kWaitingJobsWarningMs),
            std::vector<std::string>{kWorker + "print jobs waiting: 1; the print page does not listen"});
}

}  // namespace
}  // namespace morvat
