#pragma once
// Port: the interface through which printing reaches the operating system, and the printer
// records. The CUPS adapter is platform/cups_backend.hpp.
// One backend object is made at start-up and shared (ShellState.printer, the print worker); it
// keeps no state between calls, so its operations may run on several threads at once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/one_shot.hpp"
#include "core/paper.hpp"
#include "core/print/mono_bitmap.hpp"
#include "core/result.hpp"

namespace morvat {

enum class PrinterStatus { Ready, Offline, Error, Unknown };
const char* printer_status_text(PrinterStatus s);  // "ready", "offline", "error", "unknown"

struct PrinterInfo {
  std::string name;  // the spooler's name; also the value kept as the printer setting
  bool is_default = false;
  PrinterStatus status = PrinterStatus::Unknown;
  std::optional<std::string> label;  // a display name; never set by the CUPS backend

  bool operator==(const PrinterInfo&) const = default;
};

// {"name","is_default","status"[,"label"]}: label only when present, never null.
Json printer_info_json(const PrinterInfo& p);
Json printer_list_json(const std::vector<PrinterInfo>& printers);

// Default printer first, then by name in byte order (case-sensitive); a stable sort.
void sort_printers(std::vector<PrinterInfo>& printers);

// One print of a job's rendered page, as the print worker asks for it.
struct PrintJobRequest {
  std::string window;                 // label of the window whose page is printed: "print"
  std::string printer;                // the spooler's queue name
  std::optional<RasterCopies> raster;  // when the window answered with bitmaps
  uint32_t page_length = 0;           // tenths of a millimetre: the height of one copy's page
  uint32_t copies = 1;                // the window lays every copy out as a page of its own
  Paper paper = Paper::Mm80;
  std::string job_id;                 // the print job's id: the spooler's job title names it
};

using PrintOutcome = Status<PrintError>;

// A print or a drawer pulse under way: it ends once with success or a PrintError. Whoever
// waits may give up at any time; the work goes on to its end and its answer is dropped.
class PrintTask {
 public:
  // `when_closed`: the message of the PRINT_FAILED answered when the work ends without an
  // answer (its sending half was dropped).
  PrintTask(OneShotReceiver<PrintOutcome> answer, std::string when_closed)
      : answer_(std::move(answer)), when_closed_(std::move(when_closed)) {}
  static PrintTask ready(PrintOutcome outcome);

  // The outcome, or none when `timeout` passed (or `stop` was requested) first.
  std::optional<PrintOutcome> wait_for(std::chrono::steady_clock::duration timeout,
                                       std::stop_token stop = {});

 private:
  OneShotReceiver<PrintOutcome> answer_;
  std::string when_closed_;
};

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // Whether printing works on this platform; asked once at start-up.
  virtual bool supports_printing() const = 0;
  // The installed printers, default first (sort_printers). Blocks on the spooler: call it on a
  // pool thread only. Errors: PRINT_FAILED.
  virtual Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const = 0;
  // Prints the request's window page on its printer; returns at once. Errors through the task:
  // PRINT_FAILED, PRINTER_UNAVAILABLE.
  virtual PrintTask print_job(PrintJobRequest request) = 0;
  // Sends the cash drawer's pulse to the printer as a document of its own; returns at once.
  // Errors through the task: PRINTER_UNAVAILABLE, PRINT_FAILED.
  virtual PrintTask pulse_drawer(std::string printer) = 0;
  // At exit: waits until the prints and pulses handed to the system have ended, or until
  // `deadline`; answers whether none is left. After a false answer a thread of the backend is
  // still inside a system call: the backend must not be destroyed while the process lives.
  // A backend without threads of its own has nothing to wait for.
  virtual bool idle_by(std::chrono::steady_clock::time_point) { return true; }
};

// Passes when some listed printer's name is byte for byte the given name; else
// PRINTER_NOT_FOUND "the chosen printer is not installed".
Status<PrintError> check_printer_installed(const std::string& name,
                                           const std::vector<PrinterInfo>& printers);

// The printer listing shared by printers_list, settings_set and diagnostics. Runs the backend's
// listing on the calling (pool) thread. A PrintError becomes an IpcError with the same code and
// message; an exception escaping the backend becomes INTERNAL with its text as the whole
// message. No backend (a host without printing) lists nothing.
Result<std::vector<PrinterInfo>, IpcError> list_printers(
    const std::shared_ptr<PrinterBackend>& backend);

}  // namespace morvat
