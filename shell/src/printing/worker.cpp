/*
 * Carries a print job from its claim to a recorded outcome, using the store bodies for the queue,
 * the host for rendering and the backend for paper. run_cycle calls job_step, which claims, lets
 * print_claimed decide the result, and passes that to record. A result of none means a stop was
 * asked for, and then nothing is written. A refused write is parked in unrecorded_ and blocks
 * further claims until a later cycle settles it. PrintWorker runs the loop on a thread and shares
 * only a small end flag with it.
 */
#include "printing/worker.hpp"

#include <algorithm>
#include <exception>

#include "core/log.hpp"
#include "core/print/page_length.hpp"
#include "core/print/print_job.hpp"
#include "core/print/render_registry.hpp"
#include "printing/job_transactions.hpp"
#include "printing/print_timing.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {

constexpr const char* kTarget = log_targets::kPrintWorker;
constexpr double kMmPerDot = 0.125;  // 8 dots a millimetre

void warn(const std::string& msg) { log_warn(kTarget, msg); }

// A store body run on the worker's own thread; an exception that escapes it becomes INTERNAL
// "background task failed: {what}" as for any other task.
template <typename Body>
auto store_body(Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return err(background_task_failed(e.what()));
  } catch (...) {
    return err(background_task_failed("unknown error"));
  }
}

// The state before activation or after the store is closed; callers use this to keep quiet about
// it.
bool is_not_activated(const IpcError& e) { return e.code == codes::kNotActivated; }

// The outcome concerns a job the store no longer has printing: keeping it would never help.
bool is_final_refusal(const IpcError& e) {
  return is_not_activated(e) || e.code == codes::kNotFound ||
         e.code == core_error_code(CoreErrorKind::PrintJobIllegalTransition);
}

// Names the variant's alternative in one place, so the early returns in print_claimed convert to
// an optional result.
PrintAttemptResult failed(const char* code) { return AttemptFailed{code}; }

double ms_since(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// The clock is taken from config_, not from the parameter, which has been moved from by then; this
// relies on config_ being declared before last_expiry_.
PrintWorkerLoop::PrintWorkerLoop(PrintWorkerConfig config)
    : config_(std::move(config)), last_expiry_(config_.monotonic()) {}

PrintWorkerLoop::Cycle PrintWorkerLoop::run_cycle(std::stop_token stop) {
  config_.host->ensure_print_window();

  Result<Cycle, IpcError> step = Cycle::NoJob;
  if (unrecorded_) {
    // Copied and cleared before the attempt, because record fills unrecorded_ again when the store
    // still refuses; references into the old value would not survive that.
    Unrecorded late = *unrecorded_;
    unrecorded_.reset();
    if (auto job = record(late.job_id, late.result)) {
      config_.host->notify_job_updated(print_job_from_row(*job));
    }
  }
  // A job is still printing while its outcome waits: the claim would find nothing.
  if (!unrecorded_) {
    if (config_.host->print_page_listening()) {
      // Listening ends the waiting period, so a later silence is timed from its own first cycle.
      next_waiting_check_.reset();
      try {
        step = job_step(stop);
      } catch (const std::exception& e) {
        step = err(background_task_failed(e.what()));
      }
    } else {
      warn_if_jobs_wait();
    }
  }
  if (!step) {
    if (!is_not_activated(step.error())) warn("print worker: " + format_ipc_error(step.error()));
  } else if (*step == Cycle::Processed) {
    // Returning here skips the expiry pass, so a run of queued jobs is printed without a pass
    // between them.
    return Cycle::Processed;
  }
  // A stop may have arrived during the job step; no new store work is begun then.
  if (!stop.stop_requested()) expiry_pass_if_due();
  return Cycle::NoJob;
}

void PrintWorkerLoop::idle_wait(std::stop_token stop) {
  config_.core->print_wake.wait_for(config_.idle_poll, std::move(stop));
}

void PrintWorkerLoop::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (run_cycle(stop) == Cycle::Processed) continue;
    if (!stop.stop_requested()) idle_wait(stop);
  }
}

Result<PrintWorkerLoop::Cycle, IpcError> PrintWorkerLoop::job_step(std::stop_token stop) {
  // The claim commits before anything is sent, so a job that is interrupted from here on is found
  // as printing, not as queued, and is not printed a second time.
  auto claimed = store_body([&] { return claim_next_print_job(config_.core); });
  if (!claimed) return err(std::move(claimed).error());
  if (!*claimed) return Cycle::NoJob;
  const PrintJobRow job = std::move(**claimed);
  config_.host->notify_job_updated(print_job_from_row(job));

  std::optional<PrintAttemptResult> result = print_claimed(job, stop);
  if (!result) return Cycle::NoJob;  // stopping: the job stays printing

  std::optional<PrintJobRow> recorded = record(job.id, *result);
  // NoJob rather than Processed, so run waits before the next cycle instead of trying a refusing
  // store again in a tight loop.
  if (!recorded) return Cycle::NoJob;
  config_.host->notify_job_updated(print_job_from_row(*recorded));
  pulse_drawer(*recorded, stop);
  return Cycle::Processed;
}

std::optional<PrintAttemptResult> PrintWorkerLoop::print_claimed(const PrintJobRow& job,
                                                                 std::stop_token stop) {
  if (!job.printer) return failed("NO_PRINTER");
  if (!config_.printer->supports_printing()) return failed("PRINTING_UNSUPPORTED");

  // The slot is filled before the request goes out, so no answer can come before it.
  auto [reply, wait] = make_render_channel();
  register_pending_render(config_.core->pending_render, job.id, std::move(reply));
  const auto sent_at = std::chrono::steady_clock::now();
  if (auto sent = config_.host->send_render_request(
          RenderRequest{job.id, job.payload, job.copies, job.paper});
      !sent) {
    // Empties the slot so that a late answer for this job finds nothing waiting.
    clear_pending_render(config_.core->pending_render);
    warn("print job " + job.id + ": render event not delivered: " + sent.error());
    return failed("RENDER_FAILED");
  }

  RenderWaitEnd answer = wait.wait_for(config_.render_timeout, stop);
  // Checked before the answer is looked at: once a stop is requested, even an answer that has
  // arrived is dropped and nothing is printed.
  if (stop.stop_requested()) {
    wait.close();
    clear_pending_render(config_.core->pending_render);
    return std::nullopt;
  }
  uint32_t page_length = 0;
  std::optional<RasterCopies> raster;
  if (std::holds_alternative<RenderTimedOut>(answer)) {
    wait.close();
    clear_pending_render(config_.core->pending_render);
    return failed("RENDER_TIMEOUT");
  }
  if (std::holds_alternative<RenderChannelClosed>(answer)) return failed("RENDER_FAILED");
  note_print_phase("render", ms_since(sent_at));
  RenderOutcome& outcome = std::get<RenderOutcome>(answer);
  if (std::holds_alternative<RenderFailed>(outcome)) return failed("RENDER_FAILED");
  if (auto* measured = std::get_if<RenderMeasured>(&outcome)) {
    page_length = measured->page_length;
  } else {
    RasterCopies copies = std::get<RenderRaster>(outcome).copies;
    uint32_t tallest = 0;
    // All copies share one page length, so the tallest decides it. Heights of 400, 800 and 600
    // dots give 800, and 800 * 0.125 is 100 mm.
    for (const MonoBitmap& copy : *copies) tallest = std::max(tallest, copy.height());
    auto length = page_length_from_height(tallest * kMmPerDot);
    if (!length) {
      warn("print job " + job.id + ": raster " + length.error());
      return failed("RENDER_FAILED");
    }
    page_length = *length;
    raster = std::move(copies);
  }

  // The raster is empty after a measured answer, and the backend then has only the page length and
  // the window's label to work from.
  PrintTask task = config_.printer->print_job(
      PrintJobRequest{"print", *job.printer, std::move(raster), page_length, job.copies, job.paper,
                      job.id});
  std::optional<PrintOutcome> printed = task.wait_for(config_.print_timeout, stop);
  if (stop.stop_requested()) return std::nullopt;
  // The print may still have reached the paper, so it is called neither printed nor failed.
  if (!printed) return AttemptAmbiguous{};
  if (*printed) return AttemptPrinted{};
  const PrintError& e = printed->error();
  // Tested before the code is used: an interrupted PRINT_FAILED becomes ambiguous, while the same
  // code without the flag becomes a failure.
  if (e.interrupted) {
    warn("print job " + job.id + " interrupted (" + e.code + "): " + e.message);
    return AttemptAmbiguous{};
  }
  warn("print job " + job.id + " failed (" + e.code + "): " + e.message);
  return AttemptFailed{e.code};
}

std::optional<PrintJobRow> PrintWorkerLoop::record(const std::string& job_id,
                                                   const PrintAttemptResult& result) {
  auto recorded = store_body([&] { return record_print_outcome(config_.core, job_id, result); });
  if (recorded) return std::move(recorded).value();
  const IpcError& e = recorded.error();
  if (is_not_activated(e)) return std::nullopt;
  log_error(kTarget, "print job " + job_id + " outcome not recorded: " + format_ipc_error(e));
  // One place is enough, since no other job is claimed while it is filled.
  if (!is_final_refusal(e)) unrecorded_ = Unrecorded{job_id, result};
  return std::nullopt;
}

void PrintWorkerLoop::pulse_drawer(const PrintJobRow& job, std::stop_token stop) {
  // A failed or ambiguous print leaves the drawer shut, whatever the job asked for.
  if (job.status != PrintJobStatus::Dispatched || !job.open_drawer) return;
  if (!config_.core->current_settings().drawer_pulse) return;
  if (!job.printer) return;
  PrintTask task = config_.printer->pulse_drawer(*job.printer);
  // The job is already recorded as dispatched, so a pulse that fails or hangs is only logged and
  // does not change its status.
  std::optional<PrintOutcome> pulsed = task.wait_for(config_.print_timeout, stop);
  if (stop.stop_requested()) return;
  if (!pulsed) {
    warn("drawer pulse timed out");
  } else if (!*pulsed) {
    warn("drawer pulse failed (" + pulsed->error().code + "): " + pulsed->error().message);
  }
}

void PrintWorkerLoop::expiry_pass_if_due() {
  // With a last pass at 100 s and a period of 60 s, 159 s returns and 160 s runs the pass; a
  // reading before 100 s returns as well.
  const auto now = config_.monotonic();
  // An interval that comes out negative counts as zero.
  if (now < last_expiry_ + config_.expiry_period) return;
  last_expiry_ = now;  // before the pass: a failed pass waits a whole period too
  auto expired = store_body([&] { return run_print_expiry(config_.core); });
  if (!expired) {
    if (!is_not_activated(expired.error())) {
      warn("print expiry: " + format_ipc_error(expired.error()));
    }
    return;
  }
  for (const PrintJobRow& job : *expired) config_.host->notify_job_updated(print_job_from_row(job));
}

void PrintWorkerLoop::warn_if_jobs_wait() {
  const int64_t now = config_.core->now_ms();
  // A clock set back by more than a period starts the count again.
  if (!next_waiting_check_ || now < *next_waiting_check_ - kWaitingJobsWarningMs) {
    next_waiting_check_ = now + kWaitingJobsWarningMs;
    return;
  }
  if (now < *next_waiting_check_) return;
  // Moved on before the count, so a failed count or an empty queue also waits a full period.
  next_waiting_check_ = now + kWaitingJobsWarningMs;
  auto waiting = store_body([&] { return count_queued_print_jobs(config_.core); });
  if (waiting && *waiting > 0) {
    warn("print jobs waiting: " + std::to_string(*waiting) + "; the print page does not listen");
  }
}

// The thread gets its own shared pointer to the end flag, because it may outlive this object.
// ending_ is declared before thread_ and so exists when the thread starts.
PrintWorker::PrintWorker(PrintWorkerConfig config)
    : thread_([loop = PrintWorkerLoop(std::move(config)), ending = ending_](
                  std::stop_token stop) mutable {
        loop.run(stop);
        {
          // Set under the mutex, so that stop cannot test the flag and then miss the notification.
          std::lock_guard lk(ending->m);
          ending->ended = true;
        }
        ending->cv.notify_all();
      }) {}

PrintWorker::~PrintWorker() {
  // After an earlier stop the thread is already joined or detached, so the jthread's own
  // destructor has nothing to join.
  if (!stopped_) stop(std::chrono::steady_clock::now() + kPrintWorkerStopGrace);
}

bool PrintWorker::stop(std::chrono::steady_clock::time_point deadline) {
  if (stopped_) return *stopped_;
  thread_.request_stop();
  // Every wait of the loop watches the stop request: a thread that is not inside a host or
  // backend call ends at once.
  bool ended;
  {
    std::unique_lock lk(ending_->m);
    // The flag is tested before waiting, so a thread that ended earlier is seen at once, and a
    // spurious wake-up does not count as an end.
    ended = ending_->cv.wait_until(lk, deadline, [&] { return ending_->ended; });
  }
  if (ended) {
    thread_.join();  // only the loop's release of what it owns is left
  } else {
    thread_.detach();
  }
  stopped_ = ended;
  return ended;
}

}  // namespace morvat
