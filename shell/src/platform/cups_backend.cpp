#include "platform/cups_backend.hpp"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

#include "platform/cups_status.hpp"

namespace morvat {

namespace {

PrintError listing_failed(std::string_view detail) {
  return new_print_error(codes::kPrintFailed, "cupsGetDests2: " + std::string(detail));
}

// A connection to the configured server, closed on scope exit; CUPS_HTTP_DEFAULT for the
// user's own server.
class Connection {
 public:
  explicit Connection(const std::optional<std::string>& server) {
    if (!server) return;
    std::string host = *server;
    int port = ippPort();
    if (host.empty() || host[0] != '/') {
      if (auto colon = host.rfind(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host = host.substr(0, colon);
      }
    }
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                         /*blocking=*/1, /*msec=*/10000, nullptr);
    if (!http_) error_ = errno ? std::strerror(errno) : "cannot connect to the print server";
    custom_ = true;
  }
  ~Connection() {
    if (http_) httpClose(http_);
  }
  http_t* get() const { return custom_ ? http_ : CUPS_HTTP_DEFAULT; }
  bool failed() const { return custom_ && !http_; }
  const std::string& error() const { return error_; }

 private:
  http_t* http_ = nullptr;
  bool custom_ = false;
  std::string error_;
};

}  // namespace

CupsPrinterBackend::CupsPrinterBackend(std::optional<std::string> server)
    : server_(std::move(server)) {}

Result<std::vector<PrinterInfo>, PrintError> CupsPrinterBackend::list_printers_blocking() const {
  Connection conn(server_);
  if (conn.failed()) return err(listing_failed(conn.error()));

  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(conn.get(), &dests);
  ipp_status_t status = cupsLastError();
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
    CupsQueueState q{state ? std::atoi(state) : 0, reasons ? reasons : "",
                     !accepting || std::strcmp(accepting, "false") != 0};
    printers.push_back(PrinterInfo{d.name, d.is_default != 0, map_cups_status(q), std::nullopt});
  }
  cupsFreeDests(count, dests);
  sort_printers(printers);
  return printers;
}

}  // namespace morvat
