#pragma once
// Port: the print worker's way to the windows. The desktop program implements it over its Qt
// windows (desktop/print_host.hpp); tests use a fake. Only the print worker calls it, one call
// at a time, from its own thread.
#include <string>

#include "core/print/print_job.hpp"
#include "core/print/render_request.hpp"
#include "core/result.hpp"

namespace morvat {

class PrintHost {
 public:
  virtual ~PrintHost() = default;

  // Makes the hidden print window when it is missing, or when the one there still has a print
  // in flight (its page must not be laid out anew under that print: a fresh window takes
  // over). A failure is logged at ERROR "print window could not be created: {e}".
  virtual void ensure_print_window() = 0;

  // Whether the print window's page listens to "print-job-render" now. Until it does, a render
  // request would reach nobody, so the worker claims no job. The window signals the print
  // queue's wake-up when its page starts to listen.
  virtual bool print_page_listening() = 0;

  // Emits "print-job-render" with the request to the window "print" only. Success also when no
  // such window exists or its page does not listen (the render then times out). Failure, with
  // the reason: the event could not be delivered.
  virtual Status<std::string> send_render_request(const RenderRequest& request) = 0;

  // Emits "print-job-updated" with the job to the window "main"; a failed delivery is logged
  // at WARN "print-job-updated not delivered: {e}".
  virtual void notify_job_updated(const PrintJob& job) = 0;
};

}  // namespace morvat
