/*
 * Runs the hidden window that renders print jobs and turns window pages into PDFs. No window
 * pointer is kept between calls: the window is looked up by its label on the main thread each
 * time, so one that was lost or replaced in between is noticed. The print window calls go there
 * through on_main and wait for the answer, while make_pdf only posts its work and reports through
 * its callback.
 */
#include "desktop/print_host.hpp"

#include "core/log.hpp"
#include "desktop/main_queue.hpp"
#include "desktop/web_window.hpp"
#include "desktop/test_hooks.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {

constexpr const char* kTarget = log_targets::kPrintWindow;
constexpr int kWidth = 420, kHeight = 900;
const char* const kShuttingDown = "the application is shutting down";

PrintError print_failed(const char* message) {
  return new_print_error(codes::kPrintFailed, message);
}

}  // namespace

QtPrintHost::QtPrintHost(QWebEngineProfile* profile, DispatchFn dispatch,
                         std::shared_ptr<ShellCore> core)
    : profile_(profile), dispatch_(std::move(dispatch)), core_(std::move(core)) {}

Status<std::string> QtPrintHost::create_print_window() {
  // An existing window counts as success, so ensure_print_window can call this without checking
  // first.
  if (find_window(kPrintWindowLabel)) return Unit{};
  if (!profile_) return err(std::string("no web profile for the print window"));
  if (auto refused = test_print_window_error()) return err(std::move(*refused));
  WebWindowSpec spec;
  spec.label = kPrintWindowLabel;
  spec.page = "print.html";
  spec.log_blocked_navigation = false;  // refused silently
  spec.title = "Morvat POS print";
  // dispatch_ is copied, not moved, because a replacement window made later needs it too.
  auto* w = new WebWindow(std::move(spec), profile_, dispatch_);
  // Flags and attributes are set before show(): changing window flags hides a widget, and without
  // WA_DontShowOnScreen the window would appear on the screen.
  w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  w->set_never_focused();
  w->setAttribute(Qt::WA_DontShowOnScreen);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  w->resize(kWidth, kHeight);
  // The handler holds the core weakly, so this connection does not keep it alive; once the core is
  // gone the signal does nothing.
  std::weak_ptr<ShellCore> core = core_;
  // Connected before load_page(), so the page's first call to listen is not missed. The signal
  // also reports other event names, which must not wake the queue.
  QObject::connect(w, &WebWindow::pageListening, w, [core](const QString& name) {
    if (name != QLatin1String(kRenderEvent)) return;
    if (auto c = core.lock()) c->print_wake.notify();
  });
  w->load_page();
  w->show();
  log_info(kTarget, "print window created (hidden)");
  return Unit{};
}

void QtPrintHost::ensure_print_window() {
  auto made = on_main<Status<std::string>>(
      [this]() -> Status<std::string> {
        if (WebWindow* old = find_window(kPrintWindowLabel); old && old->print_in_flight()) {
          // Its page must not be laid out anew under that print: a fresh window takes over,
          // and the print that never ended goes with the old one.
          log_warn(kTarget, "print window replaced: its last print did not end");
          old->retire();
        }
        // This makes nothing while find_window still returns a window for the label, so a stuck
        // one has to be retired first.
        return create_print_window();
      },
      Status<std::string>(Unit{}));
  if (!made) log_error(kTarget, "print window could not be created: " + made.error());
}

bool QtPrintHost::print_page_listening() {
  return on_main<bool>(
      [] {
        WebWindow* w = find_window(kPrintWindowLabel);
        return w && w->page_listens(kRenderEvent);
      },
      false);
}

Status<std::string> QtPrintHost::send_render_request(const RenderRequest& request) {
  // The JSON is built on the calling thread, so the posted work holds no reference to `request`.
  return on_main<Status<std::string>>(
      [json = render_request_json(request)]() -> Status<std::string> {
        WebWindow* w = find_window(kPrintWindowLabel);
        if (!w) return Unit{};  // nobody to render it: the render times out
        // A new render request would change the page under the print still running, so it is
        // refused with an error.
        if (w->print_in_flight()) return err(std::string("the print window is still printing"));
        w->emit_event(kRenderEvent, json);
        return Unit{};
      },
      Status<std::string>(err(std::string(kShuttingDown))));
}

void QtPrintHost::notify_job_updated(const PrintJob& job) {
  if (!post_event("main", "print-job-updated", dump_compact(print_job_json(job)))) {
    log_warn(kTarget, std::string("print-job-updated not delivered: ") + kShuttingDown);
  }
}

// Returns without waiting for the PDF. Label and page size are captured by value because the work
// may run after the caller's own are gone.
void QtWindowPdf::make_pdf(const std::string& label, PdfPageSize page,
                           std::function<void(WindowPdfResult)> done) {
  // A closed queue drops `done` uncalled: the asker hears that the window closed.
  MainQueue::post([label, page, done = std::move(done)]() mutable {
    WebWindow* w = find_window(label);
    if (!w) {
      done(err(print_failed("the print window is not available")));
      return;
    }
    w->print_to_pdf(page.width_mm, page.height_mm,
                    [done = std::move(done)](std::optional<std::string> pdf) {
                      // No value means the window closed, an empty string that printing failed;
                      // the first test must come first, as the second reads the value.
                      if (!pdf) {
                        done(err(print_failed("the print window closed")));
                      } else if (pdf->empty()) {
                        done(err(print_failed("the page could not be printed")));
                      } else {
                        done(std::move(*pdf));
                      }
                    });
  });
}

}  // namespace morvat
