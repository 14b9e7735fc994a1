#pragma once
// The printer backend on CUPS: the destinations of the CUPS server (cupsGetDests2), the
// default destination first, each with its mapped status.
#include <optional>
#include <string>

#include "ports/printer_backend.hpp"

namespace morvat {

class CupsPrinterBackend : public PrinterBackend {
 public:
  // `server`: none for the user's CUPS server (CUPS_SERVER, client.conf, the local scheduler);
  // otherwise a socket path ("/run/…/cups.sock") or "host:port".
  explicit CupsPrinterBackend(std::optional<std::string> server = std::nullopt);

  bool supports_printing() const override { return true; }
  // Errors: PRINT_FAILED "cupsGetDests2: {CUPS's error text}" (the server cannot be reached or
  // refuses the listing). A server without queues lists nothing.
  Result<std::vector<PrinterInfo>, PrintError> list_printers_blocking() const override;

  const std::optional<std::string>& server() const { return server_; }

 private:
  std::optional<std::string> server_;
};

}  // namespace morvat
