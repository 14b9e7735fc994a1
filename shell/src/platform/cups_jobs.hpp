#pragma once
// One document sent to a CUPS queue: Create-Job, Send-Document, on a connection of its own that
// the call opens and closes, and on no other (every libcups call gets that connection).
// Blocking: run it on a spooler thread, never on the main thread or the print worker's.
//
// A server that stays silent for kCupsSilenceSeconds gives up each exchange, so a stopped
// scheduler never holds a thread for good.
//
// The outcome follows from where the exchange stopped, never from libcups' last status alone:
//  - before the Send-Document request was begun (no connection; Create-Job refused, unanswered
//    or cut off): a failure; nothing can print, as no document left the program;
//  - the server answered the document: success when it says it took the job, else a failure
//    with its words (the job it created is cancelled again);
//  - the Send-Document request begun and no answer read (silence, a broken connection, bytes
//    that are no answer): a failure with `answer_lost`. The server may hold the whole document
//    and print it, or may not; the job is left alone (see cups_jobs.cpp).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

typedef struct _http_s http_t;

namespace morvat {

inline constexpr double kCupsSilenceSeconds = 20.0;

// Opens a connection to `server` (a socket path or "host[:port]"), or to the user's own server
// (CUPS_SERVER, client.conf, the local scheduler) when none: the connect gives up after 10 s,
// and every exchange on it after `silence_seconds` of silence. Null with `error` set on
// failure. Never use CUPS_HTTP_DEFAULT, nor a libcups call that falls back to it
// (cupsGetNamedDest, cupsCreateJob): libcups' own connection has no such limit.
http_t* open_cups_connection(const std::optional<std::string>& server, std::string& error,
                             double silence_seconds = kCupsSilenceSeconds);

// open_cups_connection's connection, closed with the object.
class CupsConnection {
 public:
  explicit CupsConnection(const std::optional<std::string>& server,
                          double silence_seconds = kCupsSilenceSeconds);
  ~CupsConnection();
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;
  http_t* get() const { return http_; }  // null when it could not be opened
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  http_t* http_;
};

struct CupsDocument {
  std::string title;   // the job's name on the server
  std::string format;  // a MIME type: "application/pdf", "application/vnd.cups-raw"
  std::string data;
  std::vector<std::pair<std::string, std::string>> options;  // job attributes
};

// The call that failed, by its name in libcups.
enum class CupsCall { Connect, CreateJob, StartDocument, WriteRequestData, DocumentAnswer };
// "httpConnect2", "cupsSendRequest(Create-Job)", "cupsStartDocument", "cupsWriteRequestData",
// "cupsGetResponse(Send-Document)".
const char* cups_call_name(CupsCall call);

struct CupsFailure {
  CupsCall call;
  // The queue cannot take the job: the server cannot be reached, the queue does not exist or
  // does not accept jobs.
  bool queue_unavailable = false;
  std::string text;  // the server's or the library's own words
  // The document may have reached the server and no answer about it was read: whether it
  // prints is unknown. Never set for a failure before the Send-Document request was begun.
  bool answer_lost = false;
};

// `silence_seconds`: kCupsSilenceSeconds; tests shorten it.
Status<CupsFailure> submit_cups_document(const std::optional<std::string>& server,
                                         const std::string& queue, const CupsDocument& document,
                                         double silence_seconds = kCupsSilenceSeconds);

}  // namespace morvat
