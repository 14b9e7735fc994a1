/*
 * Compares the compact JSON text of jobs, lists and the recovery answer with exact strings, so
 * member order, nulls and escaping are tested together with the values. The tests start from the
 * same sample row and change only what a case needs.
 */
#include "core/print/print_job.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

// Also fills columns that a job must not carry, such as the branch, the device and queued_at; one
// that leaked would break the exact comparison. receipt_id, printer and error_code stay unset and
// must come out as null.
PrintJobRow row() {
  PrintJobRow r;
  r.id = "6f1c2a34-0000-4000-8000-000000000001";
  r.kind = PrintJobKind::Auto;
  r.branch_id = "branch-1";
  r.device_id = "device-1";
  r.settlement_id = "s-1";
  r.copies = 2;
  r.paper = Paper::Mm58;
  // The keys are deliberately out of alphabetical order at both levels, so a payload that was
  // sorted on its way out would be noticed.
  r.payload = Json::parse(R"({"z":1,"a":{"y":2,"b":3}})");
  r.status = PrintJobStatus::AwaitingReceipt;
  r.created_at = -5;
  r.queued_at = 7;
  r.updated_at = 1700000000123;
  r.attempt_outcome = AttemptOutcome::Failed;
  r.report_failures = 3;
  r.open_drawer = true;
  return r;
}

TEST(PrintJobJson, ElevenMembersInOrderNullsWritten) {
  EXPECT_EQ(dump_compact(print_job_json(print_job_from_row(row()))),
            R"({"id":"6f1c2a34-0000-4000-8000-000000000001","kind":"auto","settlement_id":"s-1",)"
            R"("receipt_id":null,"copies":2,"paper":"58","printer":null,"status":"awaiting_receipt",)"
            R"("error_code":null,"created_at":-5,"updated_at":1700000000123})");
  PrintJobRow r = row();
  r.kind = PrintJobKind::Manual;
  // The quote must come out escaped, while the accented letter in the printer name below is
  // expected as itself and not as an escape sequence.
  r.receipt_id = "r\"1";
  r.printer = "Till \u00e9";
  r.error_code = "NO_PRINTER";
  r.paper = Paper::Mm80;
  r.status = PrintJobStatus::Failed;
  const Json list = print_jobs_json(print_jobs_from_rows({r, row()}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(dump_compact(list[0]),
            R"({"id":"6f1c2a34-0000-4000-8000-000000000001","kind":"manual","settlement_id":"s-1",)"
            R"("receipt_id":"r\"1","copies":2,"paper":"80","printer":"Till é","status":"failed",)"
            R"("error_code":"NO_PRINTER","created_at":-5,"updated_at":1700000000123})");
  EXPECT_EQ(dump_compact(print_jobs_json({})), "[]");
}

TEST(PrintJobJson, RecoveryListsWithContexts) {
  PrintRecovery rec;
  PrintJobRow ambiguous = row();
  ambiguous.status = PrintJobStatus::Ambiguous;
  rec.ambiguous = {ambiguous};
  PrintJobRow bare = row();
  bare.payload.reset();
  rec.resumable = {row(), bare};
  const Json j = print_recovery_json(rec);
  // The 14 characters run up to and including the opening bracket, which shows that the ambiguous
  // list comes first and is an array.
  EXPECT_EQ(dump_compact(j).substr(0, 14), R"({"ambiguous":[)");
  ASSERT_EQ(j["resumable"].size(), 2u);
  EXPECT_EQ(dump_compact(j["resumable"][0]["context"]), R"({"z":1,"a":{"y":2,"b":3}})");
  // A row without a payload still gets a context, an empty object and not null.
  EXPECT_EQ(dump_compact(j["resumable"][1]["context"]), "{}");
  EXPECT_EQ(j["resumable"][0].begin().key(), "job");
  EXPECT_EQ(j["expired"], Json::array());
  EXPECT_EQ(dump_compact(print_recovery_json({})), R"({"ambiguous":[],"expired":[],"resumable":[]})");
}

}  // namespace
}  // namespace morvat
