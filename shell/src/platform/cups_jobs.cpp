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

// Create-Job on `http` itself: cupsCreateJob would look the queue up first through
// cupsGetNamedDest, which after a failed lookup searches again on libcups' own connection,
// without the time-out. The server answers an unknown queue with NOT_FOUND. The job's id, or 0
// (cupsLastError() tells why).
int create_job(http_t* http, const std::string& queue, const CupsDocument& document) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, document.title.c_str());
  int num_options = 0;
  cups_option_t* options = nullptr;
  for (const auto& [name, value] : document.options) {
    num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &options);
  }
  cupsEncodeOptions2(request, num_options, options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, num_options, options, IPP_TAG_JOB);
  cupsFreeOptions(num_options, options);
  const std::string resource = "/printers/" + queue;
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());  // frees the request
  int job = 0;
  if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      job = ippGetInteger(id, 0);
    }
  }
  ippDelete(response);
  return job;
}

}  // namespace

http_t* open_cups_connection(const std::optional<std::string>& server, std::string& error,
                             double silence_seconds) {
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
  if (!http) {
    error = errno ? std::strerror(errno) : "cannot connect to the print server";
    return nullptr;
  }
  httpSetTimeout(http, silence_seconds, give_up, nullptr);
  return http;
}

CupsConnection::CupsConnection(const std::optional<std::string>& server, double silence_seconds)
    : http_(open_cups_connection(server, error_, silence_seconds)) {}

CupsConnection::~CupsConnection() {
  if (http_) httpClose(http_);
}

const char* cups_call_name(CupsCall call) {
  switch (call) {
    case CupsCall::Connect: return "httpConnect2";
    case CupsCall::CreateJob: return "cupsDoRequest(Create-Job)";
    case CupsCall::StartDocument: return "cupsStartDocument";
    case CupsCall::WriteRequestData: return "cupsWriteRequestData";
    case CupsCall::FinishDocument: return "cupsFinishDocument";
  }
  return "cups";
}

Status<CupsFailure> submit_cups_document(const std::optional<std::string>& server,
                                         const std::string& queue, const CupsDocument& document,
                                         double silence_seconds) {
  CupsConnection conn(server, silence_seconds);
  if (!conn.get()) return err(CupsFailure{CupsCall::Connect, true, conn.error()});
  http_t* http = conn.get();

  const int job = create_job(http, queue, document);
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
