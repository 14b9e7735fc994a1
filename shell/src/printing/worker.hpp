#pragma once
// The print worker: the one place where print jobs are printed, one at a time, on a thread of
// its own.
//
// A cycle:
//  1. ensure_print_window (a lost window, or one stuck in a print, is made again);
//  2. an outcome that could not be recorded earlier is recorded first (below);
//  3. while the print page does not listen to "print-job-render" nothing is claimed (a render
//     request would reach nobody); the window wakes the worker when its page starts to. Once
//     that has lasted kWaitingJobsWarningMs on the shell's clock, and then once every
//     kWaitingJobsWarningMs while it lasts, the queued jobs are counted and, when there are any,
//     WARN "print jobs waiting: {n}; the print page does not listen" is logged;
//  4. the job step: claim the oldest queued job (now printing) and announce it; no printer:
//     failed NO_PRINTER; printing unsupported: failed PRINTING_UNSUPPORTED; else register the
//     pending render, send the render request (not delivered: RENDER_FAILED), wait for the
//     answer up to render_timeout (none: RENDER_TIMEOUT; a failure or a closed channel:
//     RENDER_FAILED; raster copies: the page length of the tallest), print through the
//     backend within print_timeout (no end in time: ambiguous; an interrupted print:
//     ambiguous; any other failure: failed with its code), record the outcome, announce the
//     job, and pulse the drawer when the job is dispatched, asks for it, the settings allow it
//     and the job has a printer (the job's printer), within print_timeout;
//  5. after a processed job the next cycle starts at once; otherwise an expiry pass runs when
//     expiry_period has passed since the last one began (the first no earlier than
//     expiry_period after the start), and the worker waits for the wake-up signal or idle_poll.
// A job gets one print attempt; the worker never retries a print. Errors are logged at WARN
// (target morvat_pos::printing::worker) and the worker goes on; NOT_ACTIVATED is silent.
//
// An outcome that could not be recorded (the store refused the write) is kept and recorded
// again at the start of every later cycle, before any claim (the job stays printing meanwhile,
// so nothing else is claimed); each failure logs ERROR "print job {id} outcome not recorded:
// {error}". It is dropped on NOT_ACTIVATED, NOT_FOUND or an illegal transition (the store
// was closed or reopened, and its opening dealt with the job). A late record is announced; no
// drawer pulse follows it.
//
// Stopping (the thread's stop request, at exit): every wait ends at once; a job in hand stays
// printing, and the next opening of the store makes it ambiguous. A call that does not return
// (a host or backend stuck in the system) cannot be cut short: PrintWorker::stop waits for the
// thread only until its deadline and then lets it go (see there).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/print_queue.hpp"
#include "ports/print_host.hpp"
#include "ports/printer_backend.hpp"

namespace morvat {

class ShellCore;

struct PrintWorkerConfig {
  std::shared_ptr<PrinterBackend> printer;
  std::shared_ptr<PrintHost> host;
  std::shared_ptr<ShellCore> core;
  std::chrono::milliseconds render_timeout{20'000};
  std::chrono::milliseconds print_timeout{60'000};  // also the drawer pulse's limit
  std::chrono::milliseconds idle_poll{5'000};
  std::chrono::milliseconds expiry_period{60'000};
  // The monotonic clock that times the expiry passes.
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
    return std::chrono::steady_clock::now();
  };
};

// The worker's state and its steps, without a thread (tests drive it cycle by cycle).
class PrintWorkerLoop {
 public:
  enum class Cycle { Processed, NoJob };

  // The start: the last expiry pass counts as begun now.
  explicit PrintWorkerLoop(PrintWorkerConfig config);

  // Steps 1 to 5 of a cycle, without the idle wait.
  Cycle run_cycle(std::stop_token stop = {});
  // Until the wake-up signal, idle_poll or a stop request.
  void idle_wait(std::stop_token stop = {});
  // Cycles and idle waits until a stop request.
  void run(std::stop_token stop);

  // Whether an outcome waits to be recorded again.
  bool has_unrecorded_outcome() const { return unrecorded_.has_value(); }

 private:
  struct Unrecorded {
    std::string job_id;
    PrintAttemptResult result;
  };

  Result<Cycle, IpcError> job_step(std::stop_token stop);
  // The result of printing the claimed job; none when a stop request ended a wait.
  std::optional<PrintAttemptResult> print_claimed(const PrintJobRow& job, std::stop_token stop);
  // Records an outcome; the recorded job, or none after a failure (logged, kept or dropped).
  std::optional<PrintJobRow> record(const std::string& job_id, const PrintAttemptResult& result);
  void pulse_drawer(const PrintJobRow& job, std::stop_token stop);
  void expiry_pass_if_due();
  // A cycle in which the print page did not listen: the waiting-jobs warning when it is due.
  void warn_if_jobs_wait();

  PrintWorkerConfig config_;
  std::chrono::steady_clock::time_point last_expiry_;
  std::optional<Unrecorded> unrecorded_;
  // The shell-clock time (ms) at which the next waiting-jobs check is due; none while the
  // print page listens.
  std::optional<int64_t> next_waiting_check_;
};

// How long the print page may not listen while jobs are queued before the warning is logged,
// and how often it is logged again while that lasts.
inline constexpr int64_t kWaitingJobsWarningMs = 60'000;

// The longest wait for the worker's thread at exit (PrintWorker::stop).
inline constexpr std::chrono::milliseconds kPrintWorkerStopGrace{3'000};

// The worker on a thread of its own, started by the constructor.
//
// Ownership: the thread owns its PrintWorkerLoop, and through the configuration's shared
// pointers the core, the host and the printer backend. Nothing it uses belongs to the
// PrintWorker object, so the thread may outlive it.
class PrintWorker {
 public:
  explicit PrintWorker(PrintWorkerConfig config);
  // stop() with kPrintWorkerStopGrace, unless it was stopped already.
  ~PrintWorker();
  PrintWorker(const PrintWorker&) = delete;
  PrintWorker& operator=(const PrintWorker&) = delete;

  // Asks the worker to stop and waits for its thread to end, until `deadline` at the latest.
  // True: the thread has ended and is joined. False: it is still inside a call that does not
  // return; it is let go (detached) and keeps what it owns alive. Only a host or backend call
  // can hang, and none is made under the store lock, so the store may be closed; a store body
  // the thread reaches afterwards answers NOT_ACTIVATED. The process must then end without
  // unwinding the shell (see ComposedShell). Later calls answer the first one's result.
  bool stop(std::chrono::steady_clock::time_point deadline);

 private:
  struct Ending {
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;  // guarded by m
  };
  std::shared_ptr<Ending> ending_ = std::make_shared<Ending>();
  std::jthread thread_;
  std::optional<bool> stopped_;
};

}  // namespace morvat
