#pragma once
// PrintJob: the page's view of one print job, carried by every print command that answers with
// a job and by the "print-job-updated" event, in one JSON form written by print_job_json.
//
// JSON form: one object with the eleven members in this order, none ever left out (an absent
// text is null): id, kind, settlement_id, receipt_id, copies, paper ("58" | "80"), printer,
// status, error_code, created_at, updated_at. The stored row's branch, device, payload,
// queued_at and reporting columns are never carried.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/paper.hpp"
#include "core/store/print_jobs.hpp"

namespace morvat {

struct PrintJob {
  std::string id;
  PrintJobKind kind = PrintJobKind::Test;
  std::optional<std::string> settlement_id;
  std::optional<std::string> receipt_id;
  uint32_t copies = 1;
  Paper paper = Paper::Mm80;
  std::optional<std::string> printer;
  PrintJobStatus status = PrintJobStatus::Queued;
  std::optional<std::string> error_code;
  int64_t created_at = 0;
  int64_t updated_at = 0;

  bool operator==(const PrintJob&) const = default;
};

PrintJob print_job_from_row(const PrintJobRow& row);
std::vector<PrintJob> print_jobs_from_rows(const std::vector<PrintJobRow>& rows);

// The one writer of the job's JSON form: command results and the event payload alike.
Json print_job_json(const PrintJob& job);
Json print_jobs_json(const std::vector<PrintJob>& jobs);

// {"ambiguous":[jobs],"expired":[jobs],"resumable":[{"job","context"}]}: each resumable job
// with its stored payload as context ({} when it has none), copied as stored.
Json print_recovery_json(const PrintRecovery& recovery);

}  // namespace morvat
