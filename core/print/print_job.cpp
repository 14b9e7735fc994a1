/*
 * Narrows stored rows to the page's view of a job and writes that view as JSON. Rows pass through
 * print_job_from_row first, so single jobs, lists and the recovery answer share one set of
 * members. The recovery answer alone also reads the row's payload, which the job itself does not
 * hold.
 */
#include "core/print/print_job.hpp"

namespace morvat {

namespace {
// An absent text becomes an explicit null, which keeps the member in the object.
Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

PrintJob print_job_from_row(const PrintJobRow& row) {
  // The values are matched to PrintJob's fields by position. Swapping settlement_id with
  // receipt_id, or the two times, would still compile, so a field added to or moved in the struct
  // must be followed here.
  return PrintJob{row.id,      row.kind,   row.settlement_id, row.receipt_id,
                  row.copies,  row.paper,  row.printer,       row.status,
                  row.error_code, row.created_at, row.updated_at};
}

std::vector<PrintJob> print_jobs_from_rows(const std::vector<PrintJobRow>& rows) {
  std::vector<PrintJob> jobs;
  jobs.reserve(rows.size());
  for (const auto& r : rows) jobs.push_back(print_job_from_row(r));
  return jobs;
}

Json print_job_json(const PrintJob& job) {
  Json j = Json::object();
  j["id"] = job.id;
  j["kind"] = print_job_kind_text(job.kind);
  j["settlement_id"] = optional_text(job.settlement_id);
  j["receipt_id"] = optional_text(job.receipt_id);
  j["copies"] = job.copies;
  j["paper"] = paper_text(job.paper);
  j["printer"] = optional_text(job.printer);
  j["status"] = print_job_status_text(job.status);
  j["error_code"] = optional_text(job.error_code);
  j["created_at"] = job.created_at;
  j["updated_at"] = job.updated_at;
  return j;
}

Json print_jobs_json(const std::vector<PrintJob>& jobs) {
  Json a = Json::array();
  for (const auto& j : jobs) a.push_back(print_job_json(j));
  return a;
}

Json print_recovery_json(const PrintRecovery& recovery) {
  Json out = Json::object();
  out["ambiguous"] = print_jobs_json(print_jobs_from_rows(recovery.ambiguous));
  out["expired"] = print_jobs_json(print_jobs_from_rows(recovery.expired));
  Json resumable = Json::array();
  for (const auto& row : recovery.resumable) {
    Json entry = Json::object();
    entry["job"] = print_job_json(print_job_from_row(row));
    // The context comes from the row, since the job made from it has dropped the payload.
    entry["context"] = row.payload ? *row.payload : Json::object();
    resumable.push_back(std::move(entry));
  }
  out["resumable"] = std::move(resumable);
  return out;
}

}  // namespace morvat
