// The print worker's transactions and the store opener's repair of the print queue.
#include "core/store/print_queue.hpp"

#include <gtest/gtest.h>

#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using testing::must_exec;
using testing::query_int;
using S = PrintJobStatus;

std::string job_id(int n) { return testing::print_job_id(n); }

// Each test gets its own store, opened at time 1000 in a temporary folder. opened_ is declared
// after tmp_, so it is destroyed first and the store goes before the folder object does.
class PrintQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { opened_ = testing::open_test_store(tmp_.path(), 1000); }
  sqlite3* db() { return opened_.store->db(); }
  // Auto jobs get a settlement_id, which the table's CHECK demands, and start awaiting their
  // receipt; for them the receipt flag has no effect. Other kinds keep the default status of
  // NewPrintJob, which the tests see as queued.
  void add(int n, PrintJobKind kind, int64_t created_at, bool receipt = true) {
    NewPrintJob j;
    j.id = job_id(n);
    j.kind = kind;
    j.payload = "{}";
    if (kind == PrintJobKind::Auto) {
      j.settlement_id = "s-" + std::to_string(n);
      j.status = S::AwaitingReceipt;
    }
    if (receipt && kind != PrintJobKind::Auto) j.receipt_id = "r-" + std::to_string(n);
    auto r = insert_print_job(db(), {testing::kBranch, testing::kDevice}, j, created_at);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(r) << r.error();
  }
  S status_of(int n) { return (*get_print_job(db(), job_id(n)))->status; }
  testing::TempFolder tmp_;
  OpenedStore opened_;
};

TEST_F(PrintQueueTest, ClaimTakesTheOldestQueuedJobUnlessOneIsPrinting) {
  EXPECT_EQ(*count_queued_print_jobs_at(db()), 0);
  add(1, PrintJobKind::Manual, 5000);
  add(2, PrintJobKind::Manual, 5000);  // same queued_at: the first stored goes first
  auto first = claim_next_print_job_at(db(), 6000);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->id, job_id(1));
  EXPECT_EQ((*first)->status, S::Printing);
  EXPECT_EQ((*first)->updated_at, 6000);
  EXPECT_EQ((*first)->error_code, std::nullopt);

  EXPECT_EQ(*count_queued_print_jobs_at(db()), 1);
  auto blocked = claim_next_print_job_at(db(), 7000);
  // Being blocked is a successful answer with an empty optional, so the result and its content are
  // checked separately.
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(*blocked);
  EXPECT_EQ(status_of(2), S::Queued);
  // Autocommit is back on, which shows that the early return of the blocked claim left no
  // transaction open.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);

  // Recording the outcome takes job 1 out of printing, and only then can job 2 be claimed.
  ASSERT_TRUE(record_print_outcome_at(db(), job_id(1), AttemptPrinted{}, 8000));
  auto next = claim_next_print_job_at(db(), 9000);
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->id, job_id(2));
  EXPECT_EQ(*count_queued_print_jobs_at(db()), 0);  // the one left is printing, not waiting
  auto none = claim_next_print_job_at(db(), 9500);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(PrintQueueTest, OutcomesWriteStatusCodeAndAttempt) {
  struct Case {
    PrintAttemptResult result;
    bool receipt;
    S status;
    std::optional<AttemptOutcome> outcome;
    std::optional<std::string> code;
  };
  // The receipt decides attempt_outcome: without one it stays empty whatever the result. An
  // ambiguous attempt counts as failed when there is a receipt.
  const Case cases[] = {
      {AttemptPrinted{}, true, S::Dispatched, AttemptOutcome::Printed, std::nullopt},
      {AttemptPrinted{}, false, S::Dispatched, std::nullopt, std::nullopt},
      {AttemptFailed{"RENDER_TIMEOUT"}, true, S::Failed, AttemptOutcome::Failed, "RENDER_TIMEOUT"},
      {AttemptFailed{"NO_PRINTER"}, false, S::Failed, std::nullopt, "NO_PRINTER"},
      {AttemptAmbiguous{}, true, S::Ambiguous, AttemptOutcome::Failed, "KEPT"},
      {AttemptAmbiguous{}, false, S::Ambiguous, std::nullopt, "KEPT"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    add(n, c.receipt ? PrintJobKind::Manual : PrintJobKind::Test, 1000, c.receipt);
    // Plants an error code through plain SQL to tell three behaviours apart: a printed outcome
    // clears it, a failed one replaces it and an ambiguous one leaves it alone.
    must_exec(db(), "UPDATE print_jobs SET status = 'printing', error_code = 'KEPT' WHERE id = '" +
                        job_id(n) + "'");
    auto r = record_print_outcome_at(db(), job_id(n), c.result, 4000);
    ASSERT_TRUE(r) << n << ": " << r.error();
    EXPECT_EQ(r->status, c.status) << n;
    EXPECT_EQ(r->attempt_outcome, c.outcome) << n;
    EXPECT_EQ(r->error_code, c.code) << n;
    EXPECT_EQ(r->updated_at, 4000) << n;
    // A second outcome for the same attempt is refused and changes nothing.
    auto again = record_print_outcome_at(db(), job_id(n), c.result, 5000);
    ASSERT_FALSE(again);
    EXPECT_STREQ(core_error_code(again.error()), "PRINT_JOB_ILLEGAL_TRANSITION");
    // Still 4000 and not 5000, so the refused call wrote nothing.
    EXPECT_EQ((*get_print_job(db(), job_id(n)))->updated_at, 4000);
  }
}

TEST_F(PrintQueueTest, ExpiryTakesJobsOlderThanTenMinutesInCreationOrder) {
  // The cutoff is 10,000,000 - 600,000 = 9,400,000, and the comparison is strict: job 1 sits
  // exactly on it, job 2 one millisecond before it.
  const int64_t now = 10'000'000;
  add(1, PrintJobKind::Manual, now - 600'000);   // exactly ten minutes: stays
  add(2, PrintJobKind::Manual, now - 600'001);   // expires
  add(3, PrintJobKind::Auto, now - 700'000);     // awaiting its receipt: expires
  add(4, PrintJobKind::Manual, now - 900'000);   // printing: never expires
  must_exec(db(), "UPDATE print_jobs SET status = 'printing' WHERE id = '" + job_id(4) + "'");
  add(5, PrintJobKind::Manual, now - 800'000);   // queued, expires first
  auto r = run_print_expiry_at(db(), now);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  // Creation times are 9,200,000 for job 5, 9,300,000 for job 3 and 9,399,999 for job 2. Insertion
  // order would have given 2, 3, 5, so this order can only come from created_at.
  EXPECT_EQ((*r)[0].id, job_id(5));
  EXPECT_EQ((*r)[1].id, job_id(3));
  EXPECT_EQ((*r)[2].id, job_id(2));
  EXPECT_EQ((*r)[0].updated_at, now);
  EXPECT_EQ(status_of(1), S::Queued);
  EXPECT_EQ(status_of(4), S::Printing);
}

TEST_F(PrintQueueTest, AnExpiryPassThatFailsHalfWayExpiresNothing) {
  const int64_t now = 10'000'000;
  // Higher numbers are older, so the pass takes job 3, then 2, then 1. Job 3 is already updated
  // when job 2 fails, which gives the rollback something to undo.
  for (int n = 1; n <= 3; ++n) add(n, PrintJobKind::Manual, now - 700'000 - n);
  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so job 3
  // returns to queued only if the transaction guard rolls back.
  must_exec(db(), "CREATE TEMP TRIGGER fail_second BEFORE UPDATE OF status ON print_jobs WHEN "
                  "NEW.id = '" + job_id(2) + "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  auto r = run_print_expiry_at(db(), now);
  ASSERT_FALSE(r);
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM print_jobs WHERE status = 'queued'"), 3);
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
}

TEST_F(PrintQueueTest, ReopeningRepairsWhatACrashLeft) {
  const int64_t t0 = 50'000'000;
  add(1, PrintJobKind::Manual, t0);                  // printing with a receipt
  add(2, PrintJobKind::Test, t0, /*receipt=*/false);  // printing without one
  // Set by SQL because claims allow one printing job at a time, while the repair has to handle
  // several.
  must_exec(db(), "UPDATE print_jobs SET status = 'printing' WHERE id IN ('" + job_id(1) + "', '" +
                      job_id(2) + "')");
  add(3, PrintJobKind::Auto, t0);        // awaiting its receipt, still young
  // Created at 49,300,000. Reopening at 50,001,000 puts the cutoff at 49,401,000, so this job
  // expires, while those created at t0 are only 1,000 ms old.
  add(4, PrintJobKind::Auto, t0 - 700'000);  // awaiting, too old
  add(5, PrintJobKind::Manual, t0);      // queued: the worker prints it, not in the snapshot
  const auto path = opened_.store->path();
  // Lets go of the first store before the same folder is opened again, as a restart would.
  opened_ = OpenedStore{};

  auto reopened = open_store_file(tmp_.path(), testing::kBranch, testing::kDevice, t0 + 1000);
  ASSERT_TRUE(reopened) << reopened.error();
  const PrintRecovery& rec = reopened->recovery;
  ASSERT_EQ(rec.ambiguous.size(), 2u);
  EXPECT_EQ(rec.ambiguous[0].status, S::Ambiguous);
  EXPECT_EQ(rec.ambiguous[0].attempt_outcome, AttemptOutcome::Failed);
  // The repair stamps rows with the time given to the reopening call, not with the time the job
  // was stored.
  EXPECT_EQ(rec.ambiguous[0].updated_at, t0 + 1000);
  EXPECT_EQ(rec.ambiguous[1].attempt_outcome, std::nullopt);
  ASSERT_EQ(rec.expired.size(), 1u);
  EXPECT_EQ(rec.expired[0].id, job_id(4));
  ASSERT_EQ(rec.resumable.size(), 1u);
  EXPECT_EQ(rec.resumable[0].id, job_id(3));
  EXPECT_EQ(rec.resumable[0].payload, Json::object());
}

}  // namespace
}  // namespace morvat
