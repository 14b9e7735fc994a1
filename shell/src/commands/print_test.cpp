// The print commands through the dispatcher on a real store file: every refusal exact and
// harmless, the order of the checks, one automatic job under concurrent requests, cancel against
// the worker's claim, failed writes, and a process killed while a job is printing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "commands/command_fixture.hpp"
#include "core/store/open_store.hpp"
#include "core/store/print_commands.hpp"
#include "core/store/print_queue.hpp"
#include "printing/job_transactions.hpp"

namespace morvat {
namespace {

using namespace std::chrono_literals;
using testing_support::Answer;
using testing_support::CommandFixture;

constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The answers are compared as text, so the order of the members counts as well as their values.
const std::string kNotActivated = R"({"code":"NOT_ACTIVATED","message":"this device is not activated yet"})";

// Pads the number to twelve digits, so job_id(7) ends in 000000000007. The 36 characters and the
// closing zero fit the buffer of 40 as long as the number has at most twelve digits.
std::string job_id(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "6f1c2a34-0000-4000-8000-%012d", n);
  return buf;
}

// Builds the expected text with the same serializer as the error answers, so quotes and backticks
// inside a message need no escaping by hand.
std::string invalid(const std::string& message) {
  return dump_compact(ipc_error_to_json({"INVALID_INPUT", message}));
}
std::string rejection(const char* code, const std::string& message) {
  return dump_compact(ipc_error_to_json({code, message}));
}

class PrintCommandTest : public ::testing::Test, public CommandFixture {
 protected:
  // Replaces the settings after the activation. Jobs enqueued from then on take the printer "Till"
  // and the paper "58", which the tests look for in the answers.
  void activate() {
    activate_device(kDevice);
    Settings s;
    s.printer_name = "Till";
    s.paper = Paper::Mm58;
    state.core->replace_settings(s);
  }

  // Runs `f` on the store's connection under the store lock.
  template <typename F>
  auto with_db(F f) {
    // The lock lasts until f has returned. The store must be open, since the pointer is used
    // unchecked, and f must not call a command, which would ask for the lock held here.
    auto slot = state.core->lock_store();
    return f(slot->store->db());
  }
  void exec(const std::string& sql) {
    with_db([&](sqlite3* db) {
      char* msg = nullptr;
      // A failed ASSERT leaves only the lambda. The test is marked as failed but the caller of
      // exec goes on.
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << sql;
    });
  }
  // Every column of every job, in insertion order.
  std::string rows() {
    // The text serves as a fingerprint of the table: comparing it before and after a call reveals
    // a change in any column, the times included, and an added or missing row.
    return with_db([](sqlite3* db) {
      std::string out;
      sqlite3_exec(
          db, "SELECT * FROM print_jobs ORDER BY rowid",
          [](void* dump, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(dump);
            // SQL NULL is written as a word, so a column that turns from NULL into empty text
            // still changes the dump.
            for (int i = 0; i < n; ++i) s += std::string(values[i] ? values[i] : "NULL") + "|";
            s += "\n";
            return 0;
          },
          &out, nullptr);
      return out;
    });
  }
  int64_t count(const std::string& sql) {
    return with_db([&](sqlite3* db) {
      auto st = sql::Statement::prepare(db, sql);
      (void)st->step();
      return *st->int64(0);
    });
  }
  // Asking uses up the notification: after one wake-up the first call gives true and the next
  // false. With a wait of zero it never blocks the test.
  bool woken() { return state.core->print_wake.wait_for(0ms); }
  // A refused call is reported with its name and arguments and gives a null value, so the error
  // text is not mistaken for the expected answer.
  Json must(const std::string& name, const std::string& json) {
    Answer a = call(name, json);
    EXPECT_TRUE(a.ok) << name << " " << json << ": " << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  }

  // J1 an automatic job awaiting its receipt (settlement s-1), J2 a queued manual job, J3 a
  // manual job dispatched with its outcome, J4 a test print dispatched (no outcome).
  void activate_with_jobs() {
    activate();
    must("print_enqueue_auto", R"({"job_id":")" + job_id(1) + R"(","settlement_id":"s-1","copies":2,"context":{"orders":[]}})");
    must("print_enqueue_manual", R"({"job_id":")" + job_id(2) + R"(","receipt_id":"r-2","copies":1,"payload":{}})");
    must("print_enqueue_manual", R"({"job_id":")" + job_id(3) + R"(","receipt_id":"r-3","copies":1,"payload":{}})");
    must("print_enqueue_test", R"({"job_id":")" + job_id(4) + R"(","payload":{}})");
    // The status is set by SQL because no worker runs here. J3 gets an outcome and J4 none, which
    // is the difference the refusals of print_attempt_mark depend on.
    exec("UPDATE print_jobs SET status = 'dispatched', attempt_outcome = 'printed' WHERE id = '" + job_id(3) + "'");
    exec("UPDATE print_jobs SET status = 'dispatched' WHERE id = '" + job_id(4) + "'");
    // The four enqueues above have notified the worker. Draining that here means a later woken()
    // speaks for the call under test alone.
    while (woken()) {
    }
  }
};

TEST_F(PrintCommandTest, ATestPrintIsQueuedOnTheSettingsPrinterAndWakesTheWorker) {
  activate();
  clock->set(1700000000123);
  const Json job = must("print_enqueue_test", R"({"job_id":")" + job_id(1) + R"(","payload":{"slip":"test"}})");
  EXPECT_TRUE(woken());
  // The second look finds nothing, so the one enqueue left one wake-up behind.
  EXPECT_FALSE(woken());
  ASSERT_EQ(job.size(), 11u);
  EXPECT_EQ(job["kind"], "test");
  EXPECT_EQ(job["copies"], 1);
  EXPECT_EQ(job["status"], "queued");
  EXPECT_EQ(job["printer"], "Till");
  EXPECT_EQ(job["paper"], "58");
  EXPECT_EQ(job["created_at"], 1700000000123);
  EXPECT_EQ(job["updated_at"], 1700000000123);
  // Reading the job back gives the same record as the enqueue, so the answer matches what was
  // stored.
  EXPECT_EQ(must("print_job_get", R"({"job_id":")" + job_id(1) + R"("})"), job);
  // The id is compared as it stands, without trimming. With a space at its end it names no job,
  // and an unknown job is null here, not an error.
  EXPECT_EQ(must("print_job_get", R"({"job_id":")" + job_id(1) + R"( "})"), Json(nullptr));

  // The automatic job of a settlement is answered again, and the worker is woken each time.
  const Json first = must("print_enqueue_auto", R"({"job_id":")" + job_id(2) + R"(","settlement_id":"s-1","copies":1,"context":{}})");
  EXPECT_TRUE(woken());
  // The settlement already has its job, so the new id is not used and the count of 9, which a new
  // job would be refused for, does not matter. The answer is the stored job with one copy.
  const Json again = must("print_enqueue_auto", R"({"job_id":")" + job_id(3) + R"(","settlement_id":"s-1","copies":9,"context":{}})");
  EXPECT_TRUE(woken());
  EXPECT_EQ(first["created"], true);
  EXPECT_EQ(again["created"], false);
  EXPECT_EQ(again["job"], first["job"]);
  // The first seven characters are enough to show that "job" comes before "created".
  EXPECT_EQ(dump_compact(again).substr(0, 7), R"({"job":)");

  clock->set(1700000005000);
  // Attaching the receipt is what moves an automatic job into the queue. It sets a new update time
  // and leaves the creation time alone, as the checks below show.
  const Json queued = must("print_attach_receipt", R"({"job_id":")" + job_id(2) + R"(","receipt_id":"r","payload":{},"open_drawer":true})");
  EXPECT_TRUE(woken());
  EXPECT_EQ(queued["status"], "queued");
  EXPECT_EQ(queued["created_at"], 1700000000123);
  EXPECT_EQ(queued["updated_at"], 1700000005000);
  clock->set(1700000009000);
  const Json cancelled = must("print_job_cancel", R"({"job_id":")" + job_id(2) + R"("})");
  EXPECT_FALSE(woken());  // a cancel wakes nobody
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_EQ(cancelled["updated_at"], 1700000009000);
}

TEST_F(PrintCommandTest, ARefusedCallLeavesTheStoreAsItWasAndWakesNobody) {
  activate_with_jobs();
  // The four jobs stand in different states, so the cases can name one that exists but does not
  // allow the step.
  const std::string j1 = job_id(1), j2 = job_id(2), j3 = job_id(3), j4 = job_id(4);
  const std::string fresh = job_id(9);
  // The wrapping {"a":""} takes 8 bytes, and 262,137 + 8 = 262,145, one byte above the limit of
  // 262,144.
  const std::string big(262137, 'x');  // {"a":"..."} of 262,145 bytes
  const std::string unique = rejection("STORE_SQLITE", "local database error: UNIQUE constraint failed: print_jobs.id");
  struct Case {
    const char* command;
    std::string args;
    std::string answer;
  };
  // Many cases are wrong in more than one way, and the answer shows which check comes first. For
  // print_enqueue_manual an empty receipt id wins over a bad payload, the payload over the job id,
  // and the job id over zero copies. A new check has to keep its place in that order. The cases
  // share one store, which works because a refusal changes nothing.
  const Case cases[] = {
      // Decoding: the command's name, then the reader's reason.
      {"print_enqueue_test", R"({"job_id":")" + fresh + R"(","payload":{},"extra":1})",
       invalid("print_enqueue_test: unknown field `extra`, expected `job_id` or `payload`")},
      {"print_enqueue_test", R"({"jobId":")" + fresh + R"(","payload":{}})",
       invalid("print_enqueue_test: unknown field `jobId`, expected `job_id` or `payload`")},
      {"print_enqueue_test", "{}", invalid("print_enqueue_test: missing field `job_id`")},
      {"print_enqueue_test", "null", invalid("print_enqueue_test: missing field `job_id`")},
      {"print_enqueue_test", R"([")" + fresh + R"("])",
       invalid("print_enqueue_test: invalid length 1, expected struct TestArgs with 2 elements")},
      {"print_enqueue_test", "5", invalid("print_enqueue_test: invalid type: integer `5`, expected struct TestArgs")},
      {"print_enqueue_test", R"({"job_id":1,"payload":{}})",
       invalid("print_enqueue_test: invalid type: integer `1`, expected a string")},
      // The body's checks, in order.
      {"print_enqueue_test", R"({"job_id":"nope","payload":[]})", invalid("invalid input: print payload must be an object")},
      {"print_enqueue_test", R"({"job_id":"nope","payload":{"a":")" + big + R"("}})",
       rejection("PAYLOAD_TOO_LARGE", "payload of 262145 bytes exceeds the limit of 262144 bytes")},
      {"print_enqueue_test", R"({"job_id":"6f1c2a3440000-4000-8000-000000000009","payload":{}})",
       invalid("invalid input: job id must be a hyphenated UUID")},
      {"print_enqueue_test", R"({"job_id":")" + j2 + R"(","payload":{}})", unique},

      {"print_enqueue_auto", R"({"job_id":")" + fresh + R"(","settlement_id":"s-9","copies":1})",
       invalid("print_enqueue_auto: missing field `context`")},
      {"print_enqueue_auto", R"({"job_id":")" + fresh + R"(","settlement_id":"s-9","copies":-1,"context":{}})",
       invalid("print_enqueue_auto: invalid value: integer `-1`, expected u32")},
      {"print_enqueue_auto", R"([")" + fresh + R"(","s-9",1])",
       invalid("print_enqueue_auto: invalid length 3, expected struct AutoArgs with 4 elements")},
      {"print_enqueue_auto", R"({"job_id":")" + fresh + R"(","settlement_id":"","copies":1,"context":[]})",
       invalid("invalid input: settlement_id must be 1..=128 bytes")},
      {"print_enqueue_auto", R"({"job_id":")" + fresh + R"(","settlement_id":"s\u0085","copies":1,"context":{}})",
       invalid("invalid input: settlement_id contains control characters")},
      {"print_enqueue_auto", R"({"job_id":"x","settlement_id":"s-1","copies":0,"context":null})",
       invalid("invalid input: print payload must be an object")},
      {"print_enqueue_auto", R"({"job_id":")" + fresh + R"(","settlement_id":"s-9","copies":6,"context":{}})",
       invalid("invalid input: copies must be 1..=5")},
      {"print_enqueue_auto", R"({"job_id":")" + j2 + R"(","settlement_id":"s-9","copies":1,"context":{}})", unique},

      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":"r","payload":{},"open_drawer":false,"copies":1})",
       invalid("print_attach_receipt: unknown field `copies`, expected one of `job_id`, `receipt_id`, `payload`, `open_drawer`")},
      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":"r","payload":{}})",
       invalid("print_attach_receipt: missing field `open_drawer`")},
      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":"a\tb","payload":[],"open_drawer":false})",
       invalid("invalid input: receipt_id contains control characters")},
      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":")" + std::string(129, 'r') + R"(","payload":{},"open_drawer":false})",
       invalid("invalid input: receipt_id must be 1..=128 bytes")},
      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":"r","payload":"x","open_drawer":false})",
       invalid("invalid input: print payload must be an object")},
      {"print_attach_receipt", R"({"job_id":"","receipt_id":"r","payload":{},"open_drawer":false})",
       rejection("NOT_FOUND", "not found: print job ")},
      {"print_attach_receipt", R"({"job_id":")" + j2 + R"(","receipt_id":"r","payload":{},"open_drawer":false})",
       rejection("PRINT_JOB_ILLEGAL_TRANSITION", "print job " + j2 + " cannot attach a receipt while queued")},

      {"print_enqueue_manual", R"({"job_id":")" + fresh + R"(","receipt_id":"r","copies":1.5,"payload":{}})",
       invalid("print_enqueue_manual: invalid type: floating point `1.5`, expected u32")},
      {"print_enqueue_manual", R"({"job_id":")" + fresh + R"(","receipt_id":"r","copies":4294967296,"payload":{}})",
       invalid("print_enqueue_manual: invalid value: integer `4294967296`, expected u32")},
      {"print_enqueue_manual", R"({"job_id":"{x}","receipt_id":"","copies":0,"payload":[]})",
       invalid("invalid input: receipt_id must be 1..=128 bytes")},
      {"print_enqueue_manual", R"({"job_id":"{x}","receipt_id":"r","copies":0,"payload":[]})",
       invalid("invalid input: print payload must be an object")},
      {"print_enqueue_manual", R"({"job_id":"{)" + fresh + R"(}","receipt_id":"r","copies":0,"payload":{}})",
       invalid("invalid input: job id must be a hyphenated UUID")},
      {"print_enqueue_manual", R"({"job_id":")" + fresh + R"(","receipt_id":"r","copies":0,"payload":{}})",
       invalid("invalid input: copies must be 1..=5")},
      {"print_enqueue_manual", R"({"job_id":")" + j3 + R"(","receipt_id":"r","copies":1,"payload":{}})", unique},

      {"print_job_get", "{}", invalid("print_job_get: missing field `job_id`")},
      {"print_job_get", R"({"job_id":null})", invalid("print_job_get: invalid type: null, expected a string")},

      {"print_jobs_list", "null", invalid("print_jobs_list: missing field `limit`")},
      {"print_jobs_list", R"({"limit":5,"offset":1})", invalid("print_jobs_list: unknown field `offset`, expected `limit`")},
      {"print_jobs_list", R"({"limit":"5"})", invalid("print_jobs_list: invalid type: string \"5\", expected u32")},
      {"print_jobs_list", "[]", invalid("print_jobs_list: invalid length 0, expected struct ListArgs with 1 element")},
      {"print_jobs_list", "[20,30]", invalid("print_jobs_list: invalid length 2, expected fewer elements in array")},
      {"print_jobs_list", R"({"limit":0})", invalid("limit must be 1..=500")},
      {"print_jobs_list", R"({"limit":501})", invalid("limit must be 1..=500")},
      {"print_jobs_list", R"({"limit":4294967295})", invalid("limit must be 1..=500")},

      {"print_job_cancel", R"([])", invalid("print_job_cancel: invalid length 0, expected struct JobArgs with 1 element")},
      {"print_job_cancel", R"({"job_id":"nope"})", rejection("NOT_FOUND", "not found: print job nope")},
      {"print_job_cancel", R"({"job_id":")" + j3 + R"("})",
       rejection("PRINT_JOB_ILLEGAL_TRANSITION", "print job " + j3 + " cannot be cancelled while dispatched")},

      {"print_attempt_mark", R"({"job_id":")" + j3 + R"("})", invalid("print_attempt_mark: missing field `result`")},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":"acknowledged","why":1})",
       invalid("print_attempt_mark: unknown field `why`, expected `job_id` or `result`")},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":"ACKNOWLEDGED"})",
       invalid("print_attempt_mark: unknown variant `ACKNOWLEDGED`, expected one of `acknowledged`, `terminal`, `retry_later`")},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":{"acknowledged":1}})",
       invalid("print_attempt_mark: invalid type: integer `1`, expected unit variant")},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":null})",
       invalid("print_attempt_mark: invalid type: null, expected enum AttemptMark")},
      {"print_attempt_mark", R"({"job_id":"nope","result":"terminal"})", rejection("NOT_FOUND", "not found: print job nope")},
      {"print_attempt_mark", R"({"job_id":")" + j2 + R"(","result":"retry_later"})",
       rejection("PRINT_JOB_ILLEGAL_TRANSITION", "print job " + j2 + " cannot record a report failure while queued")},
      {"print_attempt_mark", R"({"job_id":")" + j4 + R"(","result":"acknowledged"})",
       rejection("PRINT_JOB_ILLEGAL_TRANSITION",
                 "print job " + j4 + " cannot be reported without an attempt while dispatched")},

      // The print window's answers with no render waiting.
      {"print_window_ready", R"({"job_id":")" + j2 + R"(","content_height_mm":40})",
       rejection("NOT_FOUND", "no print job is waiting for this render")},
      {"print_window_ready", R"({"job_id":")" + j2 + R"(","content_height_mm":2000.04})",
       invalid("content height 2000.0 mm exceeds 2000 mm")},
      {"print_window_failed", R"({"job_id":")" + j2 + R"(","message":"x"})",
       invalid("print_window_failed: unknown field `message`, expected `job_id` or `reason`")},
      {"print_window_failed", R"({"job_id":")" + j2 + R"(","reason":""})",
       rejection("NOT_FOUND", "no print job is waiting for this render")},
      {"print_window_raster", R"({"job_id":")" + j2 + R"(","copies":[],"paper":"58"})",
       invalid("print_window_raster: unknown field `paper`, expected `job_id` or `copies`")},
      {"print_window_raster", R"({"job_id":"nope","copies":[]})", rejection("NOT_FOUND", "no print job is waiting for this render")},
      {"print_window_raster", R"({"job_id":")" + j2 + R"(","copies":[]})", invalid("0 copies rendered for a job of 1")},
  };
  // Taken once, before the loop, so a change made by one case also shows in the cases after it.
  const std::string before = rows();
  for (const auto& c : cases) {
    Answer a = call(c.command, c.args);
    // The arguments are cut to 200 characters in the failure text, since one case carries a
    // payload of more than 262,000 bytes.
    EXPECT_FALSE(a.ok) << c.command << " " << c.args.substr(0, 200);
    EXPECT_EQ(a.text, c.answer) << c.command << " " << c.args.substr(0, 200);
    // The whole table is compared, not only the job named in the case, so a write to another row
    // is noticed too.
    EXPECT_EQ(rows(), before) << c.command << " " << c.args.substr(0, 200);
    EXPECT_FALSE(woken()) << c.command << " " << c.args.substr(0, 200);
  }
}

TEST_F(PrintCommandTest, DecodingComesFirstThenNotActivatedThenTheBody) {
  // No activation: arguments that decode answer NOT_ACTIVATED whatever the body would say.
  const std::pair<const char*, const char*> not_activated[] = {
      {"print_enqueue_test", R"({"job_id":"x","payload":[]})"},
      {"print_enqueue_auto", R"({"job_id":"x","settlement_id":"","copies":0,"context":1})"},
      {"print_attach_receipt", R"({"job_id":"x","receipt_id":"","payload":1,"open_drawer":true})"},
      {"print_enqueue_manual", R"({"job_id":"x","receipt_id":"","copies":9,"payload":1})"},
      {"print_job_get", R"({"job_id":"x"})"},
      {"print_jobs_list", R"({"limit":10})"},
      {"print_job_cancel", R"(["x"])"},
      {"print_attempts_unreported", R"("anything")"},
      {"print_attempt_mark", R"({"job_id":"x","result":"terminal"})"},
      {"print_window_raster", R"({"job_id":"x","copies":[{"width":700,"height":1,"data":"!"}]})"},
  };
  // The bodies here would be refused on an activated device, for example with zero copies or an
  // empty receipt id. That they all answer NOT_ACTIVATED shows the store is looked at before those
  // values.
  for (const auto& [name, args] : not_activated) {
    Answer a = call(name, args);
    EXPECT_EQ(a.text, kNotActivated) << name;
  }
  // A missing field is reported even without a store, so decoding comes before the activation
  // check.
  EXPECT_EQ(call("print_enqueue_test", R"({"job_id":"x"})").text, invalid("print_enqueue_test: missing field `payload`"));
  // The limit is the exception among the value checks: it needs no store and is answered ahead of
  // NOT_ACTIVATED.
  EXPECT_EQ(call("print_jobs_list", R"({"limit":0})").text, invalid("limit must be 1..=500"));
  // The recovery command does not read its arguments, so odd shapes are accepted, and without a
  // store it succeeds with three empty lists.
  for (const char* args : {"null", "{}", R"({"x":1})", "[1,2]", "\"text\""}) {
    Answer a = call("print_recovery_take", args);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, R"({"ambiguous":[],"expired":[],"resumable":[]})");
  }
  EXPECT_FALSE(woken());
}

TEST_F(PrintCommandTest, ConcurrentRequestsForOneSettlementMakeOneJob) {
  activate();
  // The requests go to a pool of eight threads instead of through call(), which handles one
  // request at a time, so that several can reach the store lock together.
  TaskPool many("many", 8);
  constexpr int kRequests = 16;
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < kRequests; ++i) {
    // The promise is shared with the callback, which may run after this pass of the loop has
    // ended.
    auto promise = std::make_shared<std::promise<Answer>>();
    answers.push_back(promise->get_future());
    // Each request brings its own job id, 100 to 115, so a shared id in the answers can only come
    // from the stored job.
    PageCall c{"print_enqueue_auto",
               CallBody::json(R"({"job_id":")" + job_id(100 + i) + R"(","settlement_id":"s-1","copies":1,"context":{}})"),
               "main", [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); }};
    // The result says only that the request was taken on. The answer itself arrives through the
    // callback.
    ASSERT_TRUE(dispatch_command(command_table(), state, many, std::move(c)));
  }
  std::set<std::string> ids;
  int created = 0;
  for (auto& f : answers) {
    // Waits for the request to finish, in the order they were sent, whatever order they ran in.
    Answer a = f.get();
    ASSERT_TRUE(a.ok) << a.text;
    const Json j = Json::parse(a.text);
    ids.insert(j["job"]["id"].get<std::string>());
    // A true counts as one, so the sum is the number of requests that claim to have created the
    // job.
    created += j["created"].get<bool>();
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(created, 1);
  // The answers alone could hide a surplus row, so the table is counted as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM print_jobs"), 1);
}

TEST_F(PrintCommandTest, ACancelAndAClaimNeverBothWin) {
  activate();
  // Which side comes first is left to the scheduler. The many rounds give both orders a chance,
  // and the checks below hold for either, so the test does not depend on how often each side wins.
  for (int n = 1; n <= 150; ++n) {
    must("print_enqueue_manual", R"({"job_id":")" + job_id(n) + R"(","receipt_id":"r","copies":1,"payload":{}})");
    // Written by the worker thread and read only after the join, so it needs no lock.
    std::optional<PrintJobRow> claimed;
    std::thread worker([&] {
      auto r = claim_next_print_job(state.core);
      ASSERT_TRUE(r) << r.error();
      claimed = *r;
    });
    // Runs while the worker may be claiming the same job. Both change its status, and the one that
    // comes second must find it already changed.
    Answer cancel = call("print_job_cancel", R"({"job_id":")" + job_id(n) + R"("})");
    worker.join();
    if (cancel.ok) {
      // A cancelled job must not have been handed to the worker, or it would be printed after the
      // page was told it is cancelled.
      EXPECT_FALSE(claimed.has_value()) << n;
      EXPECT_EQ(Json::parse(cancel.text)["status"], "cancelled");
    } else {
      // A refused cancel needs a winner on the other side. Without this check a round in which
      // both lost would pass.
      ASSERT_TRUE(claimed.has_value()) << n << ": " << cancel.text;
      EXPECT_EQ(claimed->id, job_id(n));
      EXPECT_EQ(cancel.text, rejection("PRINT_JOB_ILLEGAL_TRANSITION",
                                       "print job " + job_id(n) + " cannot be cancelled while printing"));
      // Finishes the claimed job so that the next round does not begin with one still printing.
      ASSERT_TRUE(record_print_outcome(state.core, job_id(n), AttemptPrinted{}));
    }
  }
}

TEST_F(PrintCommandTest, AFailedWriteAnswersItsErrorAndKeepsNothing) {
  activate_with_jobs();
  const std::string j1 = job_id(1), j3 = job_id(3);
  // Temporary triggers belong to the store's own connection and are not written to the file.
  // RAISE(ABORT) makes the statement fail with the given text, which stands in for a disk error at
  // the moment of the write.
  exec("CREATE TEMP TRIGGER refuse_update BEFORE UPDATE ON print_jobs BEGIN SELECT RAISE(ABORT, 'disk said no'); END;"
       "CREATE TEMP TRIGGER refuse_insert BEFORE INSERT ON print_jobs BEGIN SELECT RAISE(ABORT, 'disk said no'); END;");
  const std::string refused = rejection("STORE_SQLITE", "local database error: disk said no");
  // These calls pass the checks of their commands: J1 may take a receipt or be cancelled, and J3
  // has an attempt to report. What stops them is the write itself.
  const std::pair<const char*, std::string> writes[] = {
      {"print_enqueue_test", R"({"job_id":")" + job_id(9) + R"(","payload":{}})"},
      {"print_enqueue_auto", R"({"job_id":")" + job_id(9) + R"(","settlement_id":"s-9","copies":1,"context":{}})"},
      {"print_enqueue_manual", R"({"job_id":")" + job_id(9) + R"(","receipt_id":"r","copies":1,"payload":{}})"},
      {"print_attach_receipt", R"({"job_id":")" + j1 + R"(","receipt_id":"r","payload":{},"open_drawer":true})"},
      {"print_job_cancel", R"({"job_id":")" + j1 + R"("})"},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":"acknowledged"})"},
      {"print_attempt_mark", R"({"job_id":")" + j3 + R"(","result":"retry_later"})"},
  };
  const std::string before = rows();
  for (const auto& [name, args] : writes) {
    Answer a = call(name, args);
    EXPECT_EQ(a.text, refused) << name;
    EXPECT_EQ(rows(), before) << name;
    // The wake-up belongs after a successful write. A worker woken here would look for a job that
    // was never stored.
    EXPECT_FALSE(woken()) << name;
  }
  // Both must go before the next part, or the insert would be stopped by the trigger and never
  // reach the page limit.
  exec("DROP TRIGGER refuse_update; DROP TRIGGER refuse_insert;");

  // A full store: the file may not grow by the pages a big payload needs.
  exec("PRAGMA max_page_count = " + std::to_string(count("PRAGMA page_count")));
  // At 200,008 bytes the payload stays under the limit of 262,144, so it passes the size check and
  // fails only when the database needs new pages.
  const std::string big = R"({"a":")" + std::string(200000, 'x') + R"("})";
  Answer full = call("print_enqueue_manual", R"({"job_id":")" + job_id(9) + R"(","receipt_id":"r","copies":1,"payload":)" + big + "}");
  EXPECT_EQ(full.text, rejection("STORE_FULL", "no space left to save local data: database or disk is full"));
  // The part of the insert that did fit is rolled back as well, so no half-stored job remains.
  EXPECT_EQ(rows(), before);
  EXPECT_FALSE(woken());
}

TEST_F(PrintCommandTest, AJobPrintingWhenTheProcessDiesIsAmbiguousOnce) {
  activate();
  // An SQLite connection must not be carried across a fork, so the parent gives up its core first
  // and the child opens the file anew.
  state.core.reset();  // the child owns the store file until it dies
  // The pipe carries one byte from the child, sent once the job is claimed, so the parent does not
  // have to guess how long to wait.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto opened = open_store_file(app.paths().data, "branch-1", kDevice, 5000);
    // The child leaves with _exit, which skips the cleanup and the test report inherited from the
    // parent. The codes 3 to 8 differ by step and tell which one failed.
    if (!opened) _exit(3);
    sqlite3* db = opened->store->db();
    const PrinterChoice till{std::string("Till"), Paper::Mm80};
    const StoreIdentity who{"branch-1", kDevice};
    // The manual job is the oldest and is the one the claim takes. The test print stays queued
    // behind it, and the automatic job has no receipt yet, so it cannot be printed.
    if (!enqueue_manual_job(db, who, {job_id(1), "receipt-1", 1, Json::object()}, till, 5000)) _exit(4);
    if (!enqueue_test_job(db, who, {job_id(2), Json::object()}, till, 5001)) _exit(5);
    if (!enqueue_auto_job(db, who, {job_id(3), "s-3", 1, Json{{"orders", 3}}}, till, 5002)) _exit(6);
    auto claimed = claim_next_print_job_at(db, 5003);
    if (!claimed || !*claimed) _exit(7);
    // Sent after the claim has returned, so by the time the parent reads it job 1 is stored as
    // printing.
    if (::write(fds[1], "P", 1) != 1) _exit(8);
    // The child keeps its store open and never finishes the job, so the kill hits it in the middle
    // of a print.
    for (;;) ::pause();  // "printing" until killed
  }
  ASSERT_GT(pid, 0);
  ::close(fds[1]);
  char c = 0;
  // Blocks until the byte arrives. If the child ends early the read gives 0 and the test stops,
  // which works only because the parent has closed its own writing end above.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  // The kill only sends the signal. Waiting for the child makes sure that it is gone, and its file
  // locks with it, before the store is opened again.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Confirms that the signal ended the child, not one of its exit codes.
  ASSERT_TRUE(WIFSIGNALED(status));

  reload();  // the next start
  const Json first = must("print_recovery_take", "null");
  // Job 1 was printing when the process died, so it is unknown whether paper came out. It is
  // reported as ambiguous and not put back into the queue.
  ASSERT_EQ(first["ambiguous"].size(), 1u);
  EXPECT_EQ(first["ambiguous"][0]["id"], job_id(1));
  EXPECT_EQ(first["ambiguous"][0]["status"], "ambiguous");
  ASSERT_EQ(first["resumable"].size(), 1u);
  // The automatic job still waits for its receipt. Its context comes back unchanged, so the page
  // can go on from there.
  EXPECT_EQ(dump_compact(first["resumable"][0]["context"]), R"({"orders":3})");
  // The cut-off print also counts as an attempt with the outcome "failed", which remains to be
  // reported. The test print is not in this list.
  EXPECT_EQ(must("print_attempts_unreported", "{}"),
            Json::parse(R"([{"job_id":")" + job_id(1) + R"(","receipt_id":"receipt-1","outcome":"failed"}])"));
  // A reloaded page finds the waiting job again, but the cut-off print only once.
  const Json second = must("print_recovery_take", "{}");
  // The first call handed out the ambiguous job, so it is not shown twice. The waiting job stays
  // in the list, because nothing has been attached to it.
  EXPECT_EQ(second["ambiguous"], Json::array());
  EXPECT_EQ(second["expired"], Json::array());
  EXPECT_EQ(second["resumable"], first["resumable"]);
  // Recovery leaves a job that was merely queued alone, so the test print can still be claimed
  // after the restart.
  EXPECT_EQ(must("print_job_get", R"({"job_id":")" + job_id(2) + R"("})")["status"], "queued");
}

}  // namespace
}  // namespace morvat
