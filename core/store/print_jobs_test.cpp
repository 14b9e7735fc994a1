// The print job store: creation checks, reading rules and the transition guard.
#include "core/store/print_jobs.hpp"

#include <gtest/gtest.h>

#include "core/store/print_queue.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using testing::must_exec;
using S = PrintJobStatus;

std::string job_id(int n) { return testing::print_job_id(n); }

// Builds a job that passes the creation checks, with fields that depend on the kind. Manual gets
// receipt "r-n" and Auto gets settlement "s-n" and waits for its receipt; Test gets neither.
// Manual and Test keep the default status, queued.
NewPrintJob new_job(int n, PrintJobKind kind = PrintJobKind::Manual) {
  NewPrintJob j;
  j.id = job_id(n);
  j.kind = kind;
  j.payload = R"({"receipt":{"n":)" + std::to_string(n) + "}}";
  if (kind == PrintJobKind::Manual) j.receipt_id = "r-" + std::to_string(n);
  if (kind == PrintJobKind::Auto) {
    j.settlement_id = "s-" + std::to_string(n);
    j.status = S::AwaitingReceipt;
  }
  return j;
}

// Each test gets its own fixture object, and so a newly opened store in its own folder. That is
// why the tests can all start again from job 1.
class PrintJobsTest : public ::testing::Test {
 protected:
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  sqlite3* db() { return opened_.store->db(); }
  StoreIdentity identity() { return {testing::kBranch, testing::kDevice}; }
  PrintJobRow insert(int n, PrintJobKind kind = PrintJobKind::Manual, int64_t now = 2000) {
    auto r = insert_print_job(db(), identity(), new_job(n, kind), now);
    EXPECT_TRUE(r) << r.error();
    return *r;
  }
  // Puts job n straight into `status` (the store has no path to some statuses by itself).
  void force_status(int n, S status, bool with_outcome = false) {
    // Plain SQL goes round the transition guard and leaves updated_at as it was. The optional
    // outcome gives a job the recorded attempt that mark_attempt_reported asks for.
    must_exec(db(), std::string("UPDATE print_jobs SET status = '") + print_job_status_text(status) +
                        "'" + (with_outcome ? ", attempt_outcome = 'printed'" : "") +
                        " WHERE id = '" + job_id(n) + "'");
  }
  // Declared before the store because members are destroyed in reverse order: the store goes
  // first, while its folder still exists.
  testing::TempFolder tmp_;
  OpenedStore opened_;
};

// A queued job has all three times equal to the insert time, while a waiting one has no queued_at.
TEST_F(PrintJobsTest, CreatedJobsCarryTheirStartingState) {
  const PrintJobRow manual = insert(1, PrintJobKind::Manual, 2000);
  EXPECT_EQ(manual.status, S::Queued);
  EXPECT_EQ(manual.created_at, 2000);
  EXPECT_EQ(manual.updated_at, 2000);
  EXPECT_EQ(manual.queued_at, 2000);
  EXPECT_EQ(manual.branch_id, testing::kBranch);
  EXPECT_EQ(manual.receipt_id, "r-1");
  EXPECT_EQ(manual.payload, Json::parse(R"({"receipt":{"n":1}})"));
  EXPECT_EQ(manual.attempt_reported, 0);

  const PrintJobRow automatic = insert(2, PrintJobKind::Auto);
  EXPECT_EQ(automatic.status, S::AwaitingReceipt);
  EXPECT_EQ(automatic.queued_at, std::nullopt);

  // A second automatic job for one settlement is refused by the file itself.
  NewPrintJob again = new_job(3, PrintJobKind::Auto);
  // The helper gave this job settlement "s-3". Pointing it at "s-2" makes it clash with job 2 on
  // the settlement alone, since its id is still new.
  again.settlement_id = "s-2";
  auto dup = insert_print_job(db(), identity(), again, 3000);
  ASSERT_FALSE(dup);
  EXPECT_STREQ(core_error_code(dup.error()), "STORE_SQLITE");
  // Autocommit is back on, so the failed insert left no transaction open. The next write on this
  // connection could not begin otherwise.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
  EXPECT_EQ((*get_print_job(db(), job_id(2)))->settlement_id, "s-2");
}

TEST_F(PrintJobsTest, CreationChecksRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(NewPrintJob&)> change;
    const char* message;
  };
  // Each case breaks one rule, just past its limit where there is one. The id with the moved
  // hyphen still has 36 characters, so a check of length alone would let it through.
  const Case cases[] = {
      {"id with a moved hyphen", [](NewPrintJob& j) { j.id = "6f1c2a3-40000-4000-8000-000000000001"; },
       "invalid input: job id must be a hyphenated UUID"},
      {"copies 0", [](NewPrintJob& j) { j.target.copies = 0; }, "invalid input: copies must be 1..=5"},
      {"copies 6", [](NewPrintJob& j) { j.target.copies = 6; }, "invalid input: copies must be 1..=5"},
      {"printer with a tab", [](NewPrintJob& j) { j.target.printer = "a\tb"; },
       "invalid input: printer name is invalid"},
      {"printer of 257 bytes", [](NewPrintJob& j) { j.target.printer = std::string(257, 'p'); },
       "invalid input: printer name is invalid"},
  };
  for (const auto& c : cases) {
    // Every case starts again from a valid job, so the error can only come from the one change.
    // Reusing job 1 works because no case stores a row.
    NewPrintJob j = new_job(1);
    c.change(j);
    auto r = insert_print_job(db(), identity(), j, 1);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
  }
  EXPECT_EQ(testing::query_int(db(), "SELECT COUNT(*) FROM print_jobs"), 0);

  // The accepted side of the same limits: upper-case hex digits in the id, a printer name of
  // exactly 256 bytes and 5 copies.
  NewPrintJob upper = new_job(1);
  upper.id = "6F1C2A34-ABCD-4000-8000-000000000001";
  upper.target = {std::string(256, 'p'), 5, Paper::Mm58};
  EXPECT_TRUE(insert_print_job(db(), identity(), upper, 1));
}

TEST(PrintJobChecks, PrinterNameRule) {
  EXPECT_TRUE(check_printer_name(std::nullopt));
  EXPECT_TRUE(check_printer_name(std::string(256, 'x')));
  // U+00A0 is the first character above the refused range, which ends at U+009F.
  EXPECT_TRUE(check_printer_name(std::string("a\u00a0b")));
  // One value for each way to fail: empty, one byte too long, a control character below U+0020,
  // U+007F, and one from the range above it.
  for (const std::string bad : {std::string(), std::string(257, 'x'), std::string("a\tb"),
                                std::string("a\x7f"), std::string("a\u0085")}) {
    auto r = check_printer_name(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "invalid input: printer_name is invalid");
  }
}

TEST(PrintJobChecks, PayloadMustBeAnObjectOfBoundedCompactSize) {
  // JSON null is refused like the array and the string: it is a value that is not an object, not
  // an absent payload.
  for (const char* bad : {"[1]", "\"x\"", "null"}) {
    auto r = check_print_payload(Json::parse(bad));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid input: print payload must be an object");
  }
  // {"a":"..."} is 8 bytes around the text.
  Json exact = {{"a", std::string(kMaxPrintPayloadBytes - 8, 'x')}};
  // 262136 letters plus the 8 bytes around them make exactly 262144, the largest size accepted.
  auto ok = check_print_payload(exact);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), kMaxPrintPayloadBytes);
  // One more letter gives 262137 + 8 = 262145, the size named in the message.
  Json over = {{"a", std::string(kMaxPrintPayloadBytes - 7, 'x')}};
  auto big = check_print_payload(over);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "payload of 262145 bytes exceeds the limit of 262144 bytes");
  // Compacting removes the spaces but keeps "b" before "a", so the keys stay in the order they
  // were given.
  EXPECT_EQ(*check_print_payload(Json::parse(R"({ "b" : 1, "a" : [ 1 , 2 ] })")), R"({"b":1,"a":[1,2]})");
}

// Four actions from eight statuses make 32 combinations. Six are accepted: one for each of the
// first three actions and three for the report mark.
TEST_F(PrintJobsTest, EveryActionFromEveryStatus) {
  // Which statuses each action of the job store accepts; every other status is refused with
  // PRINT_JOB_ILLEGAL_TRANSITION naming the action and the status, and nothing is written.
  struct Action {
    // This is also the wording expected in the error message, so it must equal the action text the
    // store passes for that call.
    const char* name;
    std::vector<S> allowed;
    std::function<Result<PrintJobRow, CoreError>(sqlite3*, const std::string&)> run;
  };
  const Action actions[] = {
      {"complete", {S::Printing},
       [](sqlite3* db, const std::string& id) { return complete_print_job(db, id, std::nullopt, 9000); }},
      {"complete", {S::Printing},
       [](sqlite3* db, const std::string& id) { return complete_print_job(db, id, std::string("PRINT_FAILED"), 9000); }},
      {"become ambiguous", {S::Printing},
       [](sqlite3* db, const std::string& id) { return record_print_outcome_at(db, id, AttemptAmbiguous{}, 9000); }},
      {"be reported", {S::Dispatched, S::Failed, S::Ambiguous},
       [](sqlite3* db, const std::string& id) { return mark_attempt_reported(db, id, AttemptReport::Acknowledged, 9000); }},
  };
  // Written out by hand, so a status added to the enum is not tested until it is added here too.
  const S all[] = {S::AwaitingReceipt, S::Queued,  S::Printing, S::Dispatched,
                   S::Failed,          S::Ambiguous, S::Expired, S::Cancelled};
  int n = 0;
  for (const auto& action : actions) {
    for (S from : all) {
      // Each combination uses a job of its own, numbered 1 to 32, so a change made by one action
      // cannot reach the next case.
      ++n;
      insert(n);
      // The outcome is set so that only the status decides. Without it the report mark would be
      // refused even from dispatched, for lack of an attempt.
      force_status(n, from, /*with_outcome=*/true);
      const auto before = *get_print_job(db(), job_id(n));
      auto r = action.run(db(), job_id(n));
      const bool allowed =
          std::find(action.allowed.begin(), action.allowed.end(), from) != action.allowed.end();
      // Checked for accepted and refused calls alike: both must leave no transaction open.
      EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
      if (allowed) {
        EXPECT_TRUE(r) << action.name << " from " << print_job_status_text(from) << ": " << r.error();
        continue;
      }
      ASSERT_FALSE(r) << action.name << " from " << print_job_status_text(from);
      EXPECT_STREQ(core_error_code(r.error()), "PRINT_JOB_ILLEGAL_TRANSITION");
      EXPECT_EQ(r.error().message(), "print job " + job_id(n) + " cannot " + action.name +
                                         " while " + print_job_status_text(from));
      // The whole row is compared, so a refused action that still touched updated_at would show
      // here.
      EXPECT_EQ(*get_print_job(db(), job_id(n)), before);
    }
  }
  // Number 999 lies beyond the 32 jobs made above. An unknown id is reported as not found, not as
  // an illegal transition.
  auto missing = complete_print_job(db(), job_id(999), std::nullopt, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "not found: print job " + job_id(999));
}

TEST_F(PrintJobsTest, CompletionWritesTheOutcomeOnlyForJobsWithAReceipt) {
  insert(1);  // manual, with a receipt
  force_status(1, S::Printing);
  // Job 1 has receipt "r-1", so the error code sets both the status and the attempt outcome to
  // failed.
  auto failed = complete_print_job(db(), job_id(1), std::string("PRINTER_UNAVAILABLE"), 5000);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, S::Failed);
  EXPECT_EQ(failed->error_code, "PRINTER_UNAVAILABLE");
  EXPECT_EQ(failed->attempt_outcome, AttemptOutcome::Failed);
  EXPECT_EQ(failed->updated_at, 5000);

  NewPrintJob test_job = new_job(2, PrintJobKind::Test);
  test_job.receipt_id.reset();
  ASSERT_TRUE(insert_print_job(db(), identity(), test_job, 1));
  force_status(2, S::Printing);
  // The print itself succeeds and the status becomes dispatched, but with no receipt the outcome
  // stays empty.
  auto printed = complete_print_job(db(), job_id(2), std::nullopt, 5000);
  ASSERT_TRUE(printed);
  EXPECT_EQ(printed->status, S::Dispatched);
  EXPECT_EQ(printed->attempt_outcome, std::nullopt);
  // Dispatched passes the status check, so it is the second guard, on the missing outcome, that
  // refuses this call. The different action text in the message shows which guard it was.
  auto mark = mark_attempt_reported(db(), job_id(2), AttemptReport::Acknowledged, 6000);
  ASSERT_FALSE(mark);
  EXPECT_EQ(mark.error().message(),
            "print job " + job_id(2) + " cannot be reported without an attempt while dispatched");

  insert(3);
  // The job has to be printing, or the status check would refuse the call before the error code
  // was looked at.
  force_status(3, S::Printing);
  for (const std::string bad : {std::string(), std::string(129, 'E'), std::string("A\nB")}) {
    auto r = complete_print_job(db(), job_id(3), bad, 5000);
    ASSERT_FALSE(r);
    EXPECT_STREQ(core_error_code(r.error()), "INVALID_INPUT");
    // Still printing after the refusal, so the next bad code can be tried on the same job.
    EXPECT_EQ((*get_print_job(db(), job_id(3)))->status, S::Printing);
  }
}

TEST_F(PrintJobsTest, ARepeatedReportMarkChangesNothing) {
  insert(1);
  force_status(1, S::Printing);
  ASSERT_TRUE(complete_print_job(db(), job_id(1), std::nullopt, 5000));
  // Terminal is stored as 2.
  auto first = mark_attempt_reported(db(), job_id(1), AttemptReport::Terminal, 6000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attempt_reported, 2);
  EXPECT_EQ(first->updated_at, 6000);
  // Both the mark and the time differ from the first call, so any write at all would make the two
  // rows unequal.
  auto second = mark_attempt_reported(db(), job_id(1), AttemptReport::Acknowledged, 7000);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
}

// Job 1 stays valid while job 2 is spoiled, and the read asks for both: one bad row is enough to
// lose the good one as well.
TEST_F(PrintJobsTest, StoredValuesOutsideTheirTypesFailTheWholeRead) {
  insert(1);
  insert(2);
  struct Case {
    const char* set;
    const char* detail;
  };
  const Case cases[] = {
      {"attempt_reported = 3", "stored data is invalid: attempt_reported 3"},
      {"attempt_reported = -1", "stored data is invalid: attempt_reported -1"},
      {"copies = -1", "stored data is invalid: print_jobs.copies"},
      {"report_failures = -1", "stored data is invalid: print_jobs.report_failures"},
      {"paper = '57'", "stored data is invalid: Paper 57"},
      {"kind = 'fax'", "stored data is invalid: PrintJobKind fax"},
      {"status = 'lost'", "stored data is invalid: PrintJobStatus lost"},
      {"attempt_outcome = 'maybe'", "stored data is invalid: AttemptOutcome maybe"},
  };
  // The table's own checks would refuse these values: write them past the checks.
  must_exec(db(), "PRAGMA ignore_check_constraints = 1");
  for (const auto& c : cases) {
    // The savepoint undoes each case before the next. If the bad values piled up, decoding would
    // stop at the earliest one, and a bad kind would hide a bad status.
    must_exec(db(), "SAVEPOINT s");
    must_exec(db(), std::string("UPDATE print_jobs SET ") + c.set + " WHERE id = '" + job_id(2) + "'");
    auto r = select_print_jobs(db(), "ORDER BY rowid");
    ASSERT_FALSE(r) << c.set;
    EXPECT_EQ(r.error().message(), c.detail);
    // ROLLBACK TO undoes the change but leaves the savepoint open, so RELEASE is needed to close
    // it.
    must_exec(db(), "ROLLBACK TO s; RELEASE s");
  }
  // An array would be refused as a new payload, yet it reads back without error: reading only
  // requires valid JSON.
  must_exec(db(), "UPDATE print_jobs SET payload = '[1,2]' WHERE id = '" + job_id(1) + "'");
  EXPECT_EQ((*get_print_job(db(), job_id(1)))->payload, Json::parse("[1,2]"));
  // Text that does not parse fails the read instead of giving a job with an empty payload.
  must_exec(db(), "UPDATE print_jobs SET payload = '{oops' WHERE id = '" + job_id(1) + "'");
  auto bad_json = get_print_job(db(), job_id(1));
  ASSERT_FALSE(bad_json);
  EXPECT_STREQ(core_error_code(bad_json.error()), "STORED_DATA_INVALID");
}

TEST_F(PrintJobsTest, SelectTails) {
  insert(1);
  insert(2);
  EXPECT_EQ(select_print_jobs(db(), "")->size(), 2u);
  // This tail has a parameter the function cannot bind. It has to fail, because running it would
  // return an empty list that looks like "no such job".
  auto with_param = select_print_jobs(db(), "WHERE id = ?1");
  ASSERT_FALSE(with_param);
  EXPECT_STREQ(core_error_code(with_param.error()), "STORE_SQLITE");
  // The parameter can stand for any column the tail names, here the receipt that the helper gave
  // job 2.
  EXPECT_EQ(select_print_jobs_with_text(db(), "WHERE receipt_id = ?1", "r-2")->front().id, job_id(2));
}

}  // namespace
}  // namespace morvat
