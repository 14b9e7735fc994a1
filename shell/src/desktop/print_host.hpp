#pragma once
// The hidden print window and the desktop's adapters of the two printing ports over it:
//  - PrintHost (ports/print_host.hpp): the print window made and, when a print in it never
//    ended, replaced; render requests to it; job announcements to the main window;
//  - WindowPdf (ports/window_pdf.hpp): a window's page as a PDF (the web engine's printToPdf).
// Every operation may be called from any thread; the window work runs on the main thread.
//
// The setup step makes the print window (create_print_window: a failure there stops the start);
// from then on the worker's ensure_print_window makes it again when it was lost or is stuck.
// Its page is a renderer process of its own (~24 MB private memory) that every run carries.
//
// The print window: label "print", page "print.html", title "Morvat POS print", 420 x 900,
// frameless tool window, never focused, shown with WA_DontShowOnScreen (a view that was never
// shown paints no frames, and the page waits for two), not closed with the application's last
// window, its navigation kept on the app origin without a log line, no new windows, its size
// never saved. It signals the print queue's wake-up when its page starts to listen to
// "print-job-render". Log target morvat_pos::printing::window.
#include <memory>
#include <string>

#include "core/result.hpp"
#include "desktop/call_route.hpp"
#include "ports/print_host.hpp"
#include "ports/window_pdf.hpp"

class QWebEngineProfile;

namespace morvat {

class ShellCore;

inline constexpr const char* kPrintWindowLabel = "print";
inline constexpr const char* kRenderEvent = "print-job-render";

class QtPrintHost : public PrintHost {
 public:
  // `profile` and `dispatch` serve the windows it makes; both outlive it.
  QtPrintHost(QWebEngineProfile* profile, DispatchFn dispatch, std::shared_ptr<ShellCore> core);

  // Makes the print window unless one exists (main thread); logs "print window created
  // (hidden)" when it made one. The error: why the window could not be made.
  Status<std::string> create_print_window();

  void ensure_print_window() override;
  bool print_page_listening() override;
  Status<std::string> send_render_request(const RenderRequest& request) override;
  void notify_job_updated(const PrintJob& job) override;

 private:
  QWebEngineProfile* profile_;
  DispatchFn dispatch_;
  std::shared_ptr<ShellCore> core_;
};

class QtWindowPdf : public WindowPdf {
 public:
  void make_pdf(const std::string& label, PdfPageSize page,
                std::function<void(WindowPdfResult)> done) override;
};

}  // namespace morvat
