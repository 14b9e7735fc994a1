#pragma once
// Port: the interface through which printing reaches the operating system, and the printer
// records. The CUPS adapter is platform/cups_backend.hpp.
// One backend object is made at start-up and shared (ShellState.printer, the print worker); it
// keeps no state between calls, so its operations may run on several threads at once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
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

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // Whether printing works on this platform; asked once at start-up.
  virtual bool supports_printing() const = 0;
  // The installed printers, default first (sort_printers). Blocks on the spooler: call it on a
  // pool thread only. Errors: PRINT_FAILED.
  virtual Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const = 0;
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
