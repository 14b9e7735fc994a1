#include "platform/cups_jobs.hpp"

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvat {

namespace {

// Gives up the exchange the first time the server stays silent for the whole time-out.
int give_up(http_t*, void*) { return 0; }

bool queue_unavailable(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ||
         status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// What the server said to the request last sent on a connection.
//
// libcups leaves cupsLastError() as it was when no answer is read (the wait gave up, the
// connection broke, the answer was no IPP message): on this thread that is the previous
// request's status, usually success, and cupsFinishDocument hands it back as the document's.
// So an answer is only ever taken from the IPP response itself, or from an HTTP status of 300
// or more, which libcups sets on the connection from a status line the server sent.
struct Answer {
  enum class Kind { Taken, Refused, Lost } kind = Kind::Lost;
  bool queue_unavailable = false;  // Refused: the queue cannot take the job
  std::string text;                // Refused and Lost: the server's or the library's words
  int job_id = 0;                  // Taken: the answer's job-id, 0 when it has none
};

Answer lost(http_t* http) {
  const int e = httpError(http);
  if (e == EINVAL) return {Answer::Kind::Lost, false, "the answer could not be read"};
  return {Answer::Kind::Lost, false, std::string("no answer: ") + (e ? std::strerror(e) : "connection ended")};
}

// After a call that read no IPP answer, given the HTTP status it ended with.
Answer refused_or_lost(http_t* http, http_status_t status) {
  if (status < HTTP_STATUS_MULTIPLE_CHOICES) return lost(http);  // HTTP_STATUS_ERROR, CONTINUE, OK
  return {Answer::Kind::Refused,
          status == HTTP_STATUS_NOT_FOUND || status == HTTP_STATUS_SERVICE_UNAVAILABLE,
          httpStatus(status)};
}

Answer read_answer(http_t* http, const std::string& resource) {
  ipp_t* response = cupsGetResponse(http, resource.c_str());
  if (!response) return refused_or_lost(http, httpGetStatus(http));
  Answer answer;
  answer.kind = Answer::Kind::Taken;
  const ipp_status_t status = ippGetStatusCode(response);
  if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      answer.job_id = ippGetInteger(id, 0);
    }
  } else {
    answer.kind = Answer::Kind::Refused;
    answer.queue_unavailable = queue_unavailable(status);
    const char* message = nullptr;
    if (ipp_attribute_t* m = ippFindAttribute(response, "status-message", IPP_TAG_TEXT)) {
      message = ippGetString(m, 0, nullptr);
    }
    answer.text = message && *message ? message : ippErrorString(status);
  }
  ippDelete(response);
  return answer;
}

// One request without data after it, and its answer.
Answer exchange(http_t* http, ipp_t* request, const std::string& resource) {
  const http_status_t sent = cupsSendRequest(http, request, resource.c_str(), ippLength(request));
  ippDelete(request);
  if (sent == HTTP_STATUS_CONTINUE || sent == HTTP_STATUS_OK) return read_answer(http, resource);
  return refused_or_lost(http, sent);
}

ipp_t* queue_request(ipp_op_t op, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// Create-Job on `http` itself: cupsCreateJob would look the queue up first through
// cupsGetNamedDest, which after a failed lookup searches again on libcups' own connection,
// without the time-out. The server answers an unknown queue with NOT_FOUND.
Answer create_job(http_t* http, const std::string& queue, const CupsDocument& document) {
  ipp_t* request = queue_request(IPP_OP_CREATE_JOB, queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, document.title.c_str());
  int num_options = 0;
  cups_option_t* options = nullptr;
  for (const auto& [name, value] : document.options) {
    num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &options);
  }
  cupsEncodeOptions2(request, num_options, options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, num_options, options, IPP_TAG_JOB);
  cupsFreeOptions(num_options, options);
  Answer answer = exchange(http, request, "/printers/" + queue);
  if (answer.kind == Answer::Kind::Taken && answer.job_id == 0) {
    return {Answer::Kind::Refused, false, "the answer to Create-Job has no job-id"};
  }
  return answer;
}

// Only after the server answered the document with a refusal: the connection is in step
// with the server then, and the job it made holds no document. Its answer is not examined:
// a job the server already ended needs nothing more.
void cancel_job(http_t* http, const std::string& queue, int job) {
  ipp_t* request = queue_request(IPP_OP_CANCEL_JOB, queue);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  (void)exchange(http, request, "/jobs/");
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
    case CupsCall::CreateJob: return "cupsSendRequest(Create-Job)";
    case CupsCall::StartDocument: return "cupsStartDocument";
    case CupsCall::WriteRequestData: return "cupsWriteRequestData";
    case CupsCall::DocumentAnswer: return "cupsGetResponse(Send-Document)";
  }
  return "cups";
}

Status<CupsFailure> submit_cups_document(const std::optional<std::string>& server,
                                         const std::string& queue, const CupsDocument& document,
                                         double silence_seconds) {
  // How far the submission got. It only moves forward, and Document is entered before the
  // first call that may put a byte of the Send-Document request on the wire. Before Document
  // nothing can print, whatever the server did; from Document on, only an answer read from
  // the server tells whether it took the document.
  enum class Stage { BeforeDocument, Document } stage = Stage::BeforeDocument;
  auto failed = [&stage](CupsCall call, const Answer& answer) -> Status<CupsFailure> {
    CupsFailure f{call, answer.queue_unavailable, answer.text};
    f.answer_lost = stage == Stage::Document && answer.kind == Answer::Kind::Lost;
    return err(std::move(f));
  };

  CupsConnection conn(server, silence_seconds);
  if (!conn.get()) return err(CupsFailure{CupsCall::Connect, true, conn.error()});
  http_t* http = conn.get();
  const std::string resource = "/printers/" + queue;

  const Answer created = create_job(http, queue, document);
  // A Create-Job that was not answered may still have made a job. Its id is unknown here; it
  // gets no document and prints nothing, and stays listed on the server (0 bytes) until the
  // server's own limit for a missing document (cupsd: MultipleOperationTimeout) or a cancel.
  if (created.kind != Answer::Kind::Taken) return failed(CupsCall::CreateJob, created);
  const int job = created.job_id;

  stage = Stage::Document;
  Answer answer;
  CupsCall call = CupsCall::DocumentAnswer;
  // cupsStartDocument sends the request's head and waits up to a second for the server's
  // "100 Continue": CONTINUE also after a silent second, so it says nothing about the server.
  // OK: the server answered already; the answer is read below without the document.
  const http_status_t started = cupsStartDocument(http, queue.c_str(), job, document.title.c_str(),
                                                  document.format.c_str(), /*last_document=*/1);
  if (started != HTTP_STATUS_CONTINUE && started != HTTP_STATUS_OK) {
    call = CupsCall::StartDocument;
    answer = refused_or_lost(http, started);
  } else {
    http_status_t written = HTTP_STATUS_CONTINUE;
    // Mostly buffered: CONTINUE says the bytes were taken by libcups or the socket, not the server.
    if (started == HTTP_STATUS_CONTINUE) {
      written = cupsWriteRequestData(http, document.data.data(), document.data.size());
    }
    if (written != HTTP_STATUS_CONTINUE && written != HTTP_STATUS_OK) {
      call = CupsCall::WriteRequestData;
      answer = refused_or_lost(http, written);
    } else {
      // Not cupsFinishDocument: it hands back cupsLastError(), which a lost answer leaves at
      // the Create-Job's success.
      answer = read_answer(http, resource);
    }
  }
  if (answer.kind == Answer::Kind::Taken) return Unit{};
  if (answer.kind == Answer::Kind::Refused) {
    cancel_job(http, queue, job);
    return failed(call, answer);
  }
  // No answer: the job is not cancelled. The server may hold the whole document and print it;
  // a cancel could stop the slip half out of the printer, and in time or too late, its answer
  // would not tell whether paper came out: the print stays unknown all the same. Nor can a
  // cancel be trusted to arrive: this connection is cut off in the middle of an exchange, so
  // libcups would flush it and connect again to the same silent server (with a 30 s limit of
  // its own). A fresh connection would not change either point. A job that never got its
  // whole document prints nothing and stays listed on the server, like an unanswered Create-Job.
  return failed(call, answer);
}

}  // namespace morvat
