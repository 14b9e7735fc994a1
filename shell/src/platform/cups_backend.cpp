/*
 * Turns a receipt or a drawer pulse into one CUPS job and reports its end through a one-shot
 * channel. A receipt takes two asynchronous steps: the window's page becomes a PDF, then a task on
 * the spooler pool submits it; a pulse goes straight to the pool. The tasks carry copies of the
 * server name and the silence limit, so they do not touch the backend object and may outlive it.
 * Listing the printers bypasses the pool: it runs on the caller's thread, over a connection of its
 * own.
 */
#include "platform/cups_backend.hpp"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/cups_jobs.hpp"
#include "platform/cups_status.hpp"
#include "printing/print_timing.hpp"
#include "task_pool.hpp"

namespace morvat {

namespace {

PrintError listing_failed(std::string_view detail) {
  // The prefix is the same when the connection failed before cupsGetDests2 was reached:
  // list_printers_blocking words both failures here.
  return new_print_error(codes::kPrintFailed, "cupsGetDests2: " + std::string(detail));
}

// A submission's end as the asker hears it: a queue that cannot take the job is
// PRINTER_UNAVAILABLE; a document whose answer was lost is PRINT_FAILED with `interrupted` set
// (the job may have printed: the worker records it ambiguous), worded by `lost_text`; any other
// failure PRINT_FAILED worded by `failed_text`.
template <typename Failed, typename Lost>
PrintOutcome submission_outcome(const Status<CupsFailure>& sent, Failed failed_text, Lost lost_text) {
  if (sent) return Unit{};
  const CupsFailure& f = sent.error();
  // submit_cups_document does not set both flags: a lost answer carries queue_unavailable false. A
  // failed connection sets queue_unavailable and therefore ends in the second branch.
  if (f.answer_lost) {
    PrintError e = new_print_error(codes::kPrintFailed, lost_text(f));
    e.interrupted = true;
    return err(std::move(e));
  }
  if (f.queue_unavailable) {
    return err(new_print_error(codes::kPrinterUnavailable, "the printer is not available"));
  }
  return err(new_print_error(codes::kPrintFailed, failed_text(f)));
}

double default_silence_seconds() {
#ifdef MORVAT_TEST_BUILD
  // Unset or empty falls through to the constant. The value is in milliseconds: "250" gives 0.25
  // s.
  if (const char* ms = std::getenv("MORVAT_CUPS_SILENCE_MS"); ms && *ms) return std::atof(ms) / 1000;
#endif
  return kCupsSilenceSeconds;
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

std::string cups_media(Paper paper, uint32_t page_length) {
  // Integer tenths keep rounding noise and a trailing ".0" out of the name: 1053 gives "105" and
  // ".3", 350 gives just "35".
  std::string height = std::to_string(page_length / 10);
  if (page_length % 10) height += "." + std::to_string(page_length % 10);
  return "Custom." + std::string(paper_text(paper)) + "x" + height + "mm";
}

std::string receipt_job_title(const std::string& job_id) {
  return job_id.empty() ? kReceiptJobTitle : std::string(kReceiptJobTitle) + " " + job_id;
}

// The default is worked out here once, so a later change of the environment does not reach an
// existing backend.
CupsPrinterBackend::CupsPrinterBackend(std::optional<std::string> server,
                                       std::shared_ptr<WindowPdf> pages,
                                       std::optional<double> silence_seconds)
    : server_(std::move(server)), pages_(std::move(pages)),
      silence_seconds_(silence_seconds.value_or(default_silence_seconds())),
      spooler_(std::make_shared<TaskPool>("spooler", 2)) {}

// The spooler's threads end after the submissions under way (each bounded by the server's
// silence limit); submissions not started yet are dropped, and their askers hear nothing.
CupsPrinterBackend::~CupsPrinterBackend() = default;

PrintTask CupsPrinterBackend::print_job(PrintJobRequest request) {
  // Checked before the channel is made: the task is returned already answered, and the PDF and
  // spooler steps are not entered.
  if (!pages_) {
    return PrintTask::ready(
        err(new_print_error(codes::kPrintFailed, "the print window is not available")));
  }
  auto [send, answer] = make_one_shot<PrintOutcome>();
  // Shared by the PDF's callback and the submission after it; when the last holder drops it
  // unsent, the asker hears "the print window closed".
  auto sender = std::make_shared<OneShotSender<PrintOutcome>>(std::move(send));
  // Weak, so that a PDF still being made does not keep the pool alive after the backend is
  // destroyed.
  std::weak_ptr<TaskPool> spooler = spooler_;
  // The PDF already has a page per copy, so copies stays 1: three copies are three pages, and
  // copies=3 would print nine. Scaling is off so that the page keeps its size on the media.
  CupsDocument document{receipt_job_title(request.job_id), CUPS_FORMAT_PDF, {},
                        {{"copies", "1"},
                         {"media", cups_media(request.paper, request.page_length)},
                         {"print-scaling", "none"}}};
  // Must describe the same sheet as the media option above: 1053 tenths become 105.3 mm in both.
  const PdfPageSize page{paper_width_mm(request.paper), request.page_length / 10.0};
  const auto asked = std::chrono::steady_clock::now();
  // The callback moves the server, printer and document out of its captures, hence `mutable`: it
  // is good for one call.
  pages_->make_pdf(
      request.window, page,
      [sender, spooler, server = server_, silence = silence_seconds_,
       printer = std::move(request.printer), document = std::move(document),
       asked](WindowPdfResult pdf) mutable {
        // Counted from the request and noted before the result is looked at, so failed PDFs are
        // timed too.
        note_print_phase("pdf", elapsed_ms(asked));
        if (!pdf) {
          (void)std::move(*sender).send(err(std::move(pdf).error()));
          return;
        }
        document.data = std::move(pdf).value();
        // The strong reference keeps the pool alive across post() even if the backend is being
        // destroyed on another thread.
        auto pool = spooler.lock();
        if (!pool) return;  // the backend is gone: the asker hears the window closed
        pool->post([sender, server = std::move(server), silence, printer = std::move(printer),
                    document = std::move(document)] {
          const auto start = std::chrono::steady_clock::now();
          auto sent = submit_cups_document(server, printer, document, silence);
          note_print_phase("submit", elapsed_ms(start));
          (void)std::move(*sender).send(submission_outcome(
              sent, [](const CupsFailure& f) { return "print completed with " + f.text; },
              [](const CupsFailure& f) { return "the print service did not answer after the document was sent (" + f.text + ")"; }));
        });
      });
  return PrintTask(std::move(answer), "the print window closed");
}

// Needs no window and no PDF, so it also works on a backend built without `pages`.
PrintTask CupsPrinterBackend::pulse_drawer(std::string printer) {
  auto [send, answer] = make_one_shot<PrintOutcome>();
  auto sender = std::make_shared<OneShotSender<PrintOutcome>>(std::move(send));
  // The length is passed explicitly because the third byte is zero: built from a plain C string,
  // the pulse would end after two of its five bytes.
  CupsDocument document{kDrawerJobTitle, CUPS_FORMAT_RAW,
                        std::string(kDrawerPulse, sizeof kDrawerPulse), {}};
  spooler_->post([sender, server = server_, silence = silence_seconds_,
                  printer = std::move(printer), document = std::move(document)] {
    auto sent = submit_cups_document(server, printer, document, silence);
    (void)std::move(*sender).send(submission_outcome(
        sent,
        [](const CupsFailure& f) { return "drawer pulse: " + std::string(cups_call_name(f.call)) + " failed"; },
        [](const CupsFailure& f) { return "drawer pulse: no answer after it was sent (" + f.text + ")"; }));
  });
  return PrintTask(std::move(answer), "the drawer pulse was not sent");
}

bool CupsPrinterBackend::idle_by(std::chrono::steady_clock::time_point deadline) {
  return spooler_->idle_by(deadline);
}

Result<std::vector<PrinterInfo>, PrintError> CupsPrinterBackend::list_printers_blocking() const {
  CupsConnection conn(server_, silence_seconds_);
  if (!conn.get()) return err(listing_failed(conn.error()));

  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(conn.get(), &dests);
  ipp_status_t status = cupsLastError();
  // A count of zero means either an empty server or a failure, and the status of the last request
  // tells them apart. NOT_FOUND is a server without queues, so it goes on to an empty list. The
  // status has to be read before another libcups request on this thread replaces it.
  if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE &&
      status != IPP_STATUS_ERROR_NOT_FOUND) {
    const char* text = cupsLastErrorString();
    return err(listing_failed(text && *text ? text : ippErrorString(status)));
  }

  std::vector<PrinterInfo> printers;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance || !d.name) continue;  // instances are option sets of a queue, not printers
    const char* state = cupsGetOption("printer-state", d.num_options, d.options);
    const char* reasons = cupsGetOption("printer-state-reasons", d.num_options, d.options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", d.num_options, d.options);
    // Missing attributes get lenient defaults: no state is 0, no reasons is "", and a queue counts
    // as accepting unless the option is exactly "false".
    CupsQueueState q{state ? std::atoi(state) : 0, reasons ? reasons : "",
                     !accepting || std::strcmp(accepting, "false") != 0};
    printers.push_back(PrinterInfo{d.name, d.is_default != 0, map_cups_status(q), std::nullopt});
  }
  // state, reasons and accepting point into this array, so nothing read from the options may be
  // used past this line.
  cupsFreeDests(count, dests);
  sort_printers(printers);
  return printers;
}

}  // namespace morvat
