#pragma once
// The HTTP exchange under the back-end proxy, behind an interface so that the proxy's rules
// can be tested with a scripted transport and the real one (libcurl) stays in one file.
//
// Contract of perform():
//  - sends exactly the headers given, in order, and the body byte for byte; adds none of its
//    own beyond what HTTP itself needs (Host, Content-Length);
//  - follows no redirect (a 3xx is an answer like any other) unless the options allow some;
//    then only to https, and the sink sees only the final answer;
//  - calls sink.on_head once, when the final answer's status line and headers have arrived,
//    then sink.on_body for each chunk of the body; either may stop the exchange by answering
//    false, and perform() then answers TransportFailure::Stopped;
//  - ends an exchange that receives nothing for `idle_limit` as TimedOut.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace morvat {

using HttpHeader = std::pair<std::string, std::string>;

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
};

struct ResponseHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // names as received

  // Values of every header with this name (ASCII case-insensitive), in the order received.
  std::vector<std::string> all(std::string_view name) const;
  // The first one, if any.
  std::optional<std::string> first(std::string_view name) const;
};

class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual bool on_head(const ResponseHead& head) = 0;
  virtual bool on_body(std::string_view chunk) = 0;
};

enum class TransportFailure {
  TimedOut,         // the connect time-out, or nothing received for the idle limit
  CouldNotConnect,  // name resolution, connection, TLS handshake or certificate
  RequestFailed,    // a refused URL or header, a protocol error, a broken body, anything else
  Stopped,          // the sink asked to stop
};

struct TransportError {
  TransportFailure failure;
  std::string detail;  // the library's words, for diagnosis only; never shown to the page
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual Status<TransportError> perform(const HttpRequest& request, ResponseSink& sink) = 0;
};

struct CurlTransportOptions {
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds idle_limit{60000};
  // Trusted in addition to the system's certificates; test and development builds only.
  std::optional<std::string> extra_ca_file;
  // Redirects followed, each only to an https URL; 0: none (the back-end proxy).
  long max_redirects = 0;
};

}  // namespace morvat
