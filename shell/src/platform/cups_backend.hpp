#pragma once
// The printer backend on CUPS:
//  - the printers: the destinations of the CUPS server (cupsGetDests2), the default
//    destination first, each with its mapped status;
//  - a print: the window's page made into a PDF of one page per copy (WindowPdf: the paper's
//    width by the page length, no margins), then one CUPS job "Morvat receipt {job id}" of
//    that PDF (1 copy, media=Custom.{w}x{h}mm, print-scaling=none). It is dispatched once the PDF exists
//    (else PRINT_FAILED "the page could not be printed") and completes when the server answers
//    that it took the whole document (else PRINT_FAILED "print completed with {the server's
//    words}"). A queue that is missing or refuses jobs, or a server that cannot be reached, is
//    PRINTER_UNAVAILABLE "the printer is not available"; a paused queue that accepts jobs holds
//    the job: success. Once the document may have reached the server, a lost answer (silence,
//    a broken connection, an unreadable answer) is PRINT_FAILED "the print service did not
//    answer after the document was sent ({why})" with `interrupted` set: the slip may be out;
//  - the drawer pulse: a RAW job "Morvat drawer" of exactly 1b 70 00 19 fa (ESC p 0 25 250:
//    pin 2, 50 ms on, 500 ms off); failures PRINTER_UNAVAILABLE as above, a lost answer
//    PRINT_FAILED "drawer pulse: no answer after it was sent ({why})" with `interrupted` set,
//    else PRINT_FAILED "drawer pulse: {the libcups call} failed".
// The submissions run on the backend's spooler threads; each owns its document and connection
// and runs to its end, also when whoever asked has stopped waiting.
#include <memory>
#include <optional>
#include <string>

#include "core/paper.hpp"
#include "ports/printer_backend.hpp"
#include "ports/window_pdf.hpp"

namespace morvat {

class TaskPool;

inline constexpr char kDrawerPulse[] = {'\x1b', '\x70', '\x00', '\x19', '\xfa'};
inline constexpr const char* kDrawerJobTitle = "Morvat drawer";
inline constexpr const char* kReceiptJobTitle = "Morvat receipt";

// "Morvat receipt {job_id}": the spooler's queue and its log then tell which print job a
// spooled job is (the id is a checked UUID); "Morvat receipt" for a print without a job.
std::string receipt_job_title(const std::string& job_id);

// "Custom.80x105.3mm": the paper's width by the page length (tenths of a millimetre).
std::string cups_media(Paper paper, uint32_t page_length);
inline double paper_width_mm(Paper paper) { return paper == Paper::Mm58 ? 58 : 80; }

class CupsPrinterBackend : public PrinterBackend {
 public:
  // `server`: none for the user's CUPS server (CUPS_SERVER, client.conf, the local scheduler);
  // otherwise a socket path ("/run/…/cups.sock") or "host:port". `pages`: how a window's page
  // becomes a PDF; none on a host without windows. `silence_seconds`: how long a silent server
  // holds one exchange; none for kCupsSilenceSeconds (a test build takes MORVAT_CUPS_SILENCE_MS
  // instead when it is set, so that its tests need not wait the limit out).
  explicit CupsPrinterBackend(std::optional<std::string> server = std::nullopt,
                              std::shared_ptr<WindowPdf> pages = nullptr,
                              std::optional<double> silence_seconds = std::nullopt);
  ~CupsPrinterBackend() override;

  bool supports_printing() const override { return true; }
  // Errors: PRINT_FAILED "cupsGetDests2: {CUPS's error text}" (the server cannot be reached or
  // refuses the listing). A server without queues lists nothing.
  Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const override;
  PrintTask print_job(PrintJobRequest request) override;
  PrintTask pulse_drawer(std::string printer) override;
  // Whether the spooler threads are done by `deadline`. Each libcups call they make ends after
  // the silence limit; a frozen server still holds a submission longer than an exit may wait.
  bool idle_by(std::chrono::steady_clock::time_point deadline) override;

  const std::optional<std::string>& server() const { return server_; }

 private:
  std::optional<std::string> server_;
  std::shared_ptr<WindowPdf> pages_;
  double silence_seconds_;
  // Two threads: a submission stuck on a silent server leaves one for the next.
  std::shared_ptr<TaskPool> spooler_;
};

}  // namespace morvat
