#pragma once
// Port: a window's page as laid out, made into a PDF for the spooler. The desktop program makes
// it with its web engine (desktop/print_host.hpp); a host without windows has none, and its
// prints fail with "the print window is not available".
#include <functional>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

// The size of every page of the PDF; no margins.
struct PdfPageSize {
  double width_mm = 0;
  double height_mm = 0;
};

// The PDF's bytes, or PRINT_FAILED with one of:
//   "the print window is not available"  no window has the label
//   "the print window closed"            it went away before the PDF was made
//   "the page could not be printed"      the engine made no PDF
using WindowPdfResult = Result<std::string, PrintError>;

class WindowPdf {
 public:
  virtual ~WindowPdf() = default;
  // Starts the PDF of the window `label`'s page and returns at once; `done` is called once,
  // on any thread. Whoever drops `done` without calling it means "the print window closed".
  virtual void make_pdf(const std::string& label, PdfPageSize page,
                        std::function<void(WindowPdfResult)> done) = 0;
};

}  // namespace morvat
