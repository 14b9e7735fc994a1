#include "platform/cups_jobs.hpp"

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvat {

namespace {

// Gives up the exchange the first time the server stays silent for the whole time-out.
int give_up(http_t*, void*) { return 0; }

std::string last_cups_text() {
  const char* text = cupsLastErrorString();
  if (text && *text) return text;
  return ippErrorString(cupsLastError());
}

bool queue_unavailable(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ||
         status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

class OwnConnection {
 public:
  explicit OwnConnection(const std::optional<std::string>& server)
      : http_(open_cups_connection(server, error_)) {}
  ~OwnConnection() {
    if (http_) httpClose(http_);
  }
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;
  http_t* get() const { return http_; }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  http_t* http_;
};

}  // namespace

http_t* open_cups_connection(const std::optional<std::string>& server, std::string& error) {
  std::string host = server ? *server : std::string(cupsServer());
  int port = ippPort();
  if (!host.empty() && host[0] != '/') {
    if (auto slash = host.find('/'); slash != std::string::npos) host.resize(slash);  // "/version=…"
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos) {
      port = std::atoi(host.c_str() + colon + 1);
      host.resize(colon);
    }
  }
  errno = 0;
  http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED,
                              /*blocking=*/1, /*msec=*/10000, nullptr);
  if (!http) error = errno ? std::strerror(errno) : "cannot connect to the print server";
  return http;
}

const char* cups_call_name(CupsCall call) {
  switch (call) {
    case CupsCall::Connect: return "httpConnect2";
    case CupsCall::CreateJob: return "cupsCreateJob";
    case CupsCall::StartDocument: return "cupsStartDocument";
    case CupsCall::WriteRequestData: return "cupsWriteRequestData";
    case CupsCall::FinishDocument: return "cupsFinishDocument";
  }
  return "cups";
}

Status<CupsFailure> submit_cups_document(const std::optional<std::string>& server,
                                         const std::string& queue, const CupsDocument& document) {
  OwnConnection conn(server);
  if (!conn.get()) return err(CupsFailure{CupsCall::Connect, true, conn.error()});
  http_t* http = conn.get();
  httpSetTimeout(http, kCupsSilenceSeconds, give_up, nullptr);

  // libcups looks the queue up again inside cupsCreateJob, but tells an unknown queue apart
  // from other failures only here.
  cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr);
  if (!dest) return err(CupsFailure{CupsCall::CreateJob, true, last_cups_text()});
  cupsFreeDests(1, dest);

  int num_options = 0;
  cups_option_t* options = nullptr;
  for (const auto& [name, value] : document.options) {
    num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &options);
  }
  const int job = cupsCreateJob(http, queue.c_str(), document.title.c_str(), num_options, options);
  cupsFreeOptions(num_options, options);
  if (job == 0) {
    return err(CupsFailure{CupsCall::CreateJob, queue_unavailable(cupsLastError()), last_cups_text()});
  }

  // From here on a failure leaves a job without its document on the server: cancel it.
  auto fail = [&](CupsCall call, std::string text) -> Status<CupsFailure> {
    cupsCancelJob2(http, queue.c_str(), job, 0);
    return err(CupsFailure{call, false, std::move(text)});
  };
  http_status_t started = cupsStartDocument(http, queue.c_str(), job, document.title.c_str(),
                                            document.format.c_str(), /*last_document=*/1);
  if (started != HTTP_STATUS_CONTINUE) return fail(CupsCall::StartDocument, httpStatus(started));
  http_status_t written = cupsWriteRequestData(http, document.data.data(), document.data.size());
  if (written != HTTP_STATUS_CONTINUE) {
    // Read the server's answer, if any, for its words; the document is not complete.
    cupsFinishDocument(http, queue.c_str());
    return fail(CupsCall::WriteRequestData, last_cups_text());
  }
  ipp_status_t finished = cupsFinishDocument(http, queue.c_str());
  if (finished > IPP_STATUS_OK_EVENTS_COMPLETE) return fail(CupsCall::FinishDocument, last_cups_text());
  return Unit{};
}

}  // namespace morvat
