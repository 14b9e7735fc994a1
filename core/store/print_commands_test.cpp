// The print job commands at the connection level: report marks from every state, one
// automatic job per settlement, the listing window and crash recovery taken again and again.
#include "core/store/print_commands.hpp"

#include <gtest/gtest.h>

#include "core/store/print_queue.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using testing::must_exec;
using S = PrintJobStatus;

// Maps a small number to a fixed job id, so a test can name the same job again without keeping the
// string.
std::string job_id(int n) { return testing::print_job_id(n); }

// Gives each test a fresh store opened at time 1000, with helpers that create jobs through the
// real commands and then force columns by SQL to reach states that would otherwise take a whole
// print run.
class PrintCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  sqlite3* db() { return opened_.store->db(); }
  StoreIdentity identity() { return {testing::kBranch, testing::kDevice}; }
  PrintJobRow manual(int n, int64_t now = 2000) {
    auto r = enqueue_manual_job(db(), identity(), {job_id(n), "r-" + std::to_string(n), 1, Json::object()},
                                choice_, now);
    // The failure is recorded with its error text before the dereference below, which needs a
    // successful result.
    EXPECT_TRUE(r) << r.error();
    return *r;
  }
  // The settlement id and the context both derive from n, so a different n also means a different
  // settlement and a job of its own.
  PrintJobRow automatic(int n, int64_t now = 2000) {
    auto r = enqueue_auto_job(db(), identity(),
                              {job_id(n), "s-" + std::to_string(n), 1, Json{{"orders", n}}}, choice_, now);
    EXPECT_TRUE(r) << r.error();
    return r->job;
  }
  // Unwraps twice, first the result and then the optional row, so it is meant for jobs the test
  // has already stored.
  PrintJobRow row(int n) { return **get_print_job(db(), job_id(n)); }
  // Writes the columns directly, past the status checks of the commands. updated_at keeps its
  // value unless the assignments name it, which the comparisons with an earlier row rely on.
  void set(int n, const std::string& assignments) {
    must_exec(db(), "UPDATE print_jobs SET " + assignments + " WHERE id = '" + job_id(n) + "'");
  }

  // Declared before the store so that it is destroyed after it: the store is gone before its
  // folder object is.
  testing::TempFolder tmp_;
  OpenedStore opened_;
  PrinterChoice choice_{std::string("Till"), Paper::Mm58};
};

// Runs 8 statuses by 5 report states by 3 marks, 120 cases, each on a new job. The expected answer
// is worked out from the same three inputs, so a change to one rule shows up under the label of
// its case.
TEST_F(PrintCommandsTest, EveryMarkFromEveryStatusAndReportState) {
  struct State {
    const char* name;
    const char* outcome;  // SQL literal
    int reported;
    int failures;
  };
  // The second failure state sits one below the limit of five, so a single further retry has to
  // tip it over. The last two are the final states, 1 and 2.
  const State states[] = {{"not reportable", "NULL", 0, 0},
                          {"pending", "'printed'", 0, 0},
                          {"pending after four failures", "'failed'", 0, 4},
                          {"acknowledged", "'printed'", 1, 2},
                          {"given up", "'failed'", 2, 5}};
  const S statuses[] = {S::AwaitingReceipt, S::Queued,    S::Printing, S::Dispatched,
                        S::Failed,          S::Ambiguous, S::Expired,  S::Cancelled};
  const AttemptMark marks[] = {AttemptMark::Acknowledged, AttemptMark::Terminal, AttemptMark::RetryLater};
  int n = 0;
  for (S status : statuses) {
    for (const State& state : states) {
      for (AttemptMark mark : marks) {
        manual(++n);
        set(n, std::string("status = '") + print_job_status_text(status) + "', attempt_outcome = " +
                   state.outcome + ", attempt_reported = " + std::to_string(state.reported) +
                   ", report_failures = " + std::to_string(state.failures));
        const PrintJobRow before = row(n);
        const std::string label = std::string(print_job_status_text(status)) + ", " + state.name +
                                  ", mark " + std::to_string(static_cast<int>(mark));
        auto r = mark_print_attempt(db(), job_id(n), mark, 9000);
        // Autocommit is on again only when no transaction is open, so this catches a path,
        // successful or refused, that leaves one behind.
        EXPECT_EQ(sqlite3_get_autocommit(db()), 1) << label;
        const bool retry = mark == AttemptMark::RetryLater;
        // The two routes name their action differently in the error, which shows which function
        // refused the mark.
        const std::string action = retry ? "record a report failure" : "be reported";
        const bool reportable = status == S::Dispatched || status == S::Failed || status == S::Ambiguous;
        // The status is judged before the outcome. A queued job with no outcome is refused for
        // being queued, while a failed one with no outcome gets the "without an attempt" wording.
        if (!reportable || std::string(state.outcome) == "NULL") {
          ASSERT_FALSE(r) << label;
          EXPECT_EQ(r.error().message(), "print job " + job_id(n) + " cannot " + action +
                                             (reportable ? " without an attempt" : "") + " while " +
                                             print_job_status_text(status))
              << label;
          // A refusal leaves the whole row as it was, the failure count and updated_at included.
          EXPECT_EQ(row(n), before) << label;
          continue;
        }
        ASSERT_TRUE(r) << label << ": " << r.error();
        if (state.reported != 0) {
          EXPECT_EQ(row(n), before) << label;  // final: not even updated_at moves
          continue;
        }
        // Starting from the old row and changing just the expected columns means that a stray
        // write to another column fails the comparison too.
        PrintJobRow expected = before;
        expected.updated_at = 9000;
        if (retry) {
          expected.report_failures = state.failures + 1;
          // From 0 failures the count becomes 1 and the attempt stays open; from 4 it becomes 5
          // and the attempt is given up.
          expected.attempt_reported = state.failures + 1 >= 5 ? 2 : 0;
        } else {
          // These marks leave report_failures alone, so an attempt with four failures can still be
          // acknowledged and keeps its count.
          expected.attempt_reported = mark == AttemptMark::Acknowledged ? 1 : 2;
        }
        EXPECT_EQ(row(n), expected) << label;
      }
    }
  }
  // The row load answers for an unknown id, before the status or the attempt is looked at.
  auto missing = mark_print_attempt(db(), "no-such-job", AttemptMark::RetryLater, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "not found: print job no-such-job");

  // The failure count stops at its largest value instead of wrapping.
  manual(++n);
  set(n, "status = 'failed', attempt_outcome = 'failed', report_failures = 4294967295");
  // attempt_reported still has its initial 0 here, so the call reaches the counting; any other
  // value would return early and leave the count untested.
  ASSERT_TRUE(mark_print_attempt(db(), job_id(n), AttemptMark::RetryLater, 9500));
  EXPECT_EQ(row(n).report_failures, 4294967295u);
  // The capped count is still at or above five, so the attempt is given up as usual.
  EXPECT_EQ(row(n).attempt_reported, 2);
}

// Jobs 1 and 3 share the time 50 and job 2 has 40, so the order is 2, 1, 3: time first, then
// insertion. Job 4 is already acknowledged and stays out.
TEST_F(PrintCommandsTest, UnreportedAttemptsOldestChangeFirstWithReceiptsOnly) {
  for (int n = 1; n <= 4; ++n) manual(n);
  set(1, "status = 'dispatched', attempt_outcome = 'printed', updated_at = 50");
  set(2, "status = 'failed', attempt_outcome = 'failed', updated_at = 40");
  set(3, "status = 'ambiguous', attempt_outcome = 'failed', updated_at = 50");
  set(4, "status = 'dispatched', attempt_outcome = 'printed', attempt_reported = 1");
  EXPECT_EQ(dump_compact(unreported_attempts_json(*list_unreported_attempts(db()))),
            R"([{"job_id":")" + job_id(2) + R"(","receipt_id":"r-2","outcome":"failed"},)"
            R"({"job_id":")" + job_id(1) + R"(","receipt_id":"r-1","outcome":"printed"},)"
            R"({"job_id":")" + job_id(3) + R"(","receipt_id":"r-3","outcome":"failed"}])");
  // One failure is below the limit, so job 2 remains listed, but its change time goes from 40 to
  // 60 and it moves from first to last.
  ASSERT_TRUE(mark_print_attempt(db(), job_id(2), AttemptMark::RetryLater, 60));
  EXPECT_EQ(list_unreported_attempts(db())->back().job_id, job_id(2));
}

// Shows that the settlement alone decides whether a job is created: its status, the new id, the
// copies and the printer choice of the later request have no say.
TEST_F(PrintCommandsTest, OneAutomaticJobPerSettlementWhateverItsStatus) {
  const PrintJobRow first = automatic(1, 3000);
  EXPECT_EQ(first.status, S::AwaitingReceipt);
  EXPECT_EQ(first.printer, "Till");
  EXPECT_EQ(first.paper, Paper::Mm58);
  EXPECT_EQ(first.payload, (Json{{"orders", 1}}));
  // Ended jobs count as well, so cancelling or expiring a job does not free its settlement for a
  // second one.
  for (const char* status : {"awaiting_receipt", "dispatched", "expired", "cancelled"}) {
    set(1, std::string("status = '") + status + "'");
    // Another id, copies out of range, an id that is no UUID: the existing job is answered.
    for (const AutoArgs& again : {AutoArgs{job_id(2), "s-1", 9, Json::object()},
                                  AutoArgs{"not-a-uuid", "s-1", 0, Json{{"other", true}}}}) {
      // The printer, paper and time all differ from the first call, so equality with the stored
      // row proves that nothing of the new request was written.
      auto r = enqueue_auto_job(db(), identity(), again, {std::nullopt, Paper::Mm80}, 4000);
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(r->created);
      EXPECT_EQ(r->job, row(1));
    }
  }
  // The settlement and the context are still checked first.
  auto bad_context = enqueue_auto_job(db(), identity(), {job_id(2), "s-1", 1, Json::array()}, choice_, 1);
  ASSERT_FALSE(bad_context);
  EXPECT_EQ(bad_context.error().message(), "invalid input: print payload must be an object");
  auto bad_settlement = enqueue_auto_job(db(), identity(), {job_id(2), "", 1, Json::object()}, choice_, 1);
  ASSERT_FALSE(bad_settlement);
  EXPECT_EQ(bad_settlement.error().message(), "invalid input: settlement_id must be 1..=128 bytes");
  // A new settlement with a bad request is refused.
  auto bad_copies = enqueue_auto_job(db(), identity(), {job_id(2), "s-2", 6, Json::object()}, choice_, 1);
  ASSERT_FALSE(bad_copies);
  EXPECT_EQ(bad_copies.error().message(), "invalid input: copies must be 1..=5");
  // The single row is the first job: neither the repeated requests nor the refused ones added
  // another.
  EXPECT_EQ(testing::query_int(db(), "SELECT COUNT(*) FROM print_jobs"), 1);
}

// Follows jobs through the two ways out of waiting, and checks that each refusal names the status
// the job is really in.
TEST_F(PrintCommandsTest, AttachQueuesOnceAndCancelEndsWaitingJobsOnly) {
  automatic(1, 3000);
  auto attached = attach_receipt(db(), {job_id(1), "receipt-1", Json{{"receipt", 1}}, true}, 5000);
  ASSERT_TRUE(attached) << attached.error();
  EXPECT_EQ(attached->status, S::Queued);
  EXPECT_EQ(attached->queued_at, 5000);
  EXPECT_EQ(attached->updated_at, 5000);
  // Attaching sets the queue and change times to 5000, but the creation time stays 3000, so the
  // job keeps its place in the newest-first listing.
  EXPECT_EQ(attached->created_at, 3000);
  EXPECT_TRUE(attached->open_drawer);
  EXPECT_EQ(attached->payload, (Json{{"receipt", 1}}));
  // The first attach moved the job to queued, so it no longer meets the required status. The
  // comparison below shows that receipt and payload are still the first ones.
  auto twice = attach_receipt(db(), {job_id(1), "receipt-2", Json::object(), false}, 6000);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "print job " + job_id(1) + " cannot attach a receipt while queued");
  EXPECT_EQ(row(1), *attached);
  // The id is not checked for form, so a malformed one is looked up like any other. The message
  // has two spaces because the id itself starts with one.
  auto unknown = attach_receipt(db(), {" x", "receipt-2", Json::object(), false}, 6000);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "not found: print job  x");

  automatic(2);
  manual(3);
  // Job 1 is queued by its receipt and job 2 still awaits one, which covers both statuses that
  // allow a cancel.
  for (int n : {1, 2}) {
    auto cancelled = cancel_print_job(db(), job_id(n), 7000);
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(cancelled->status, S::Cancelled);
    EXPECT_EQ(cancelled->updated_at, 7000);
  }
  auto again = cancel_print_job(db(), job_id(1), 8000);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "print job " + job_id(1) + " cannot be cancelled while cancelled");
  // With jobs 1 and 2 cancelled, job 3 is the only queued one left, so the claim must take it and
  // set it printing.
  ASSERT_TRUE(*claim_next_print_job_at(db(), 8000));
  auto printing = cancel_print_job(db(), job_id(3), 8000);
  ASSERT_FALSE(printing);
  EXPECT_EQ(printing.error().message(), "print job " + job_id(3) + " cannot be cancelled while printing");
  // An empty id gets no special treatment and matches no row.
  EXPECT_EQ(cancel_print_job(db(), "", 1).error().message(), "not found: print job ");
}

TEST_F(PrintCommandsTest, ListingTakesTheNewestWindowOnly) {
  // Creation times are 100 for jobs 1 to 3 and 204, 205 and 206 for jobs 4 to 6, so a limit of 4
  // cuts through the group of equal times.
  for (int n = 1; n <= 6; ++n) manual(n, n <= 3 ? 100 : 200 + n);
  auto listed = list_newest_print_jobs(db(), 4);
  ASSERT_TRUE(listed);
  std::vector<std::string> ids;
  for (const auto& r : *listed) ids.push_back(r.id);
  // After 6, 5 and 4 the last place goes to job 3, the latest inserted of the three created at
  // 100.
  EXPECT_EQ(ids, (std::vector<std::string>{job_id(6), job_id(5), job_id(4), job_id(3)}));
  EXPECT_EQ(list_newest_print_jobs(db(), 500)->back().id, job_id(1));  // equal times: later first

  // SQLite would otherwise apply the table's CHECK constraints to the made-up status; with them
  // ignored, a row the reader cannot decode can be stored.
  must_exec(db(), "PRAGMA ignore_check_constraints = 1");
  set(1, "status = 'lost'");  // outside the window of 4
  // The window is 6, 5, 4, 3, so the damaged job 1 is not decoded and the listing succeeds.
  EXPECT_TRUE(list_newest_print_jobs(db(), 4));
  set(5, "status = 'lost'");
  // Job 5 lies inside the window, and one unreadable row fails the whole call instead of being
  // left out.
  auto bad = list_newest_print_jobs(db(), 4);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "stored data is invalid: PrintJobStatus lost");
}

// Closes and reopens the store to get a real snapshot, then takes recovery repeatedly to separate
// what is handed over once from what is read at each call.
TEST_F(PrintCommandsTest, RecoveryGivesTheSnapshotOnceAndWaitingJobsEveryTime) {
  automatic(1, 100000);
  manual(2);
  set(2, "status = 'printing'");
  // Assigning an empty value first lets go of the old store before the same folder is opened
  // again, as a restart would.
  opened_ = {};
  opened_ = testing::open_test_store(tmp_.path(), 150000);
  // The snapshot is fixed at the opening. Job 3, created afterwards, cannot be in it, so finding
  // it later proves a read from the store.
  auto snapshot = std::make_shared<PrintRecovery>(std::move(opened_.recovery));
  automatic(3, 160000);

  auto first = take_print_recovery(db(), snapshot);
  ASSERT_TRUE(first);
  EXPECT_EQ(snapshot, nullptr);
  ASSERT_EQ(first->ambiguous.size(), 1u);
  EXPECT_EQ(first->ambiguous[0].id, job_id(2));
  // Job 2 was left printing, and the opening turned it into an ambiguous job with a failed attempt
  // to report.
  EXPECT_EQ(first->ambiguous[0].attempt_outcome, AttemptOutcome::Failed);
  ASSERT_EQ(first->resumable.size(), 2u);
  EXPECT_EQ(first->resumable[1].id, job_id(3));  // created after the opening: read from the store

  // The pointer is null from here on, so the snapshot lists stay empty while jobs 1 and 3 come
  // back each time.
  for (int take = 0; take < 2; ++take) {
    auto later = take_print_recovery(db(), snapshot);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->ambiguous.empty());
    EXPECT_TRUE(later->expired.empty());
    EXPECT_EQ(later->resumable.size(), 2u);
  }
  ASSERT_TRUE(attach_receipt(db(), {job_id(1), "r", Json::object(), false}, 170000));
  // The receipt moved job 1 to queued, so only job 3 is still waiting.
  EXPECT_EQ(take_print_recovery(db(), snapshot)->resumable.size(), 1u);

  // A failed read answers its error and leaves the snapshot for the next call.
  snapshot = std::make_shared<PrintRecovery>();
  // One expired entry marks this snapshot, so the test can tell later whether it survived the
  // failed call.
  snapshot->expired.push_back(row(2));
  set(3, "payload = '{oops'");
  // The payload of the waiting job is not valid JSON, so reading the rows fails before the
  // snapshot is exchanged.
  auto failed = take_print_recovery(db(), snapshot);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(core_error_code(failed.error()), "STORED_DATA_INVALID");
  ASSERT_NE(snapshot, nullptr);
  set(3, "payload = NULL");
  auto after = take_print_recovery(db(), snapshot);
  ASSERT_TRUE(after);
  // The entry put in before the failure arrives with the next successful call, so nothing was
  // lost.
  EXPECT_EQ(after->expired.size(), 1u);
  // A NULL payload is a valid state for a waiting job and reads back as no value, unlike the
  // broken text above.
  EXPECT_EQ(after->resumable.at(0).payload, std::nullopt);

  // Without a store: the snapshot's lists, nothing resumable.
  snapshot = std::make_shared<PrintRecovery>();
  snapshot->ambiguous.push_back(row(2));
  // A null connection skips the read altogether, so the snapshot can still be handed over when no
  // store is open.
  auto closed = take_print_recovery(nullptr, snapshot);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->ambiguous.size(), 1u);
  EXPECT_TRUE(closed->resumable.empty());
}

}  // namespace
}  // namespace morvat
