#pragma once
// The back-end client of the native proxy, one per process: sends accepted requests to the
// API origin with the fixed headers and the session cookies, applies the answers' cookies to
// the jar and keeps the jar in the SessionStore.
//
// Invariants:
//  - the cookies lock guards the jar, its generation and the clear epoch; it is held only to
//    build a Cookie header, to apply one answer's Set-Cookie values (and build the session
//    text) and to empty the jar; never across network, secret-store or store work, and never
//    together with another lock;
//  - every change of the jar takes a new generation under the cookies lock; the save lock
//    orders writes to the SessionStore so that a generation is written only when it is newer
//    than every generation written or deleted before: a slow answer never puts an older jar
//    over a newer one;
//  - clearing the session starts a new clear epoch; an answer to a request sent in an earlier
//    epoch may only delete cookies, so it cannot bring back a session that was signed out.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/http/api_rules.hpp"
#include "core/http/cookie_jar.hpp"
#include "core/log.hpp"
#include "core/result.hpp"
#include "ports/clock.hpp"
#include "ports/session_store.hpp"
#include "http/transport.hpp"

namespace morvat {

// Where the client's records go (the program's log when none is given). Messages never hold a
// cookie, a header value or a body.
using ApiLogSink = LogSink;

struct ApiClientConfig {
  std::string api_origin;     // normalised by validate_origin
  std::string origin_header;  // the web origin, normalised the same way
  std::string version;        // the application's version
};

// The answer of one exchange, before the clock anchor is judged.
struct ApiAnswer {
  long status = 0;
  std::string text;                      // the body, decoded as UTF-8 with replacement
  std::optional<int64_t> server_time_ms; // the first valid Date header
};

class ApiClient {
 public:
  // `clock` dates the cookies (expiry, stored text).
  ApiClient(ApiClientConfig config, std::shared_ptr<HttpTransport> http,
            std::shared_ptr<SessionStore> session, std::shared_ptr<const Clock> clock,
            ApiLogSink log = {});

  const std::string& api_origin() const { return api_origin_; }
  const std::string& origin_header() const { return origin_header_; }
  const std::string& client_header() const { return client_header_; }
  const std::string& api_host() const { return api_host_; }
  SessionStore& session() const { return *session_; }

  // Sends a request that passed check_api_request. Failures: NETWORK "the server could not be
  // reached ({reason})", BODY_TOO_LARGE (announced or read), INTERNAL "cookie header".
  // Cookies of an answer are applied and saved whatever happens to its body.
  Result<ApiAnswer, IpcError> send(const AcceptedRequest& request);

  // Start-up: fills the jar from the stored text (read failures are logged, the jar starts
  // empty). Writes nothing back.
  void restore_session_cookies(int64_t now_ms);

  // Empties the jar and deletes the stored copy: INTERNAL "session vault: {e}" when the
  // delete fails (the jar is empty all the same). Blocking; run off the main thread.
  Status<IpcError> clear_session();

  // Whether the jar holds at least one cookie; the cookies lock is held only to look.
  bool has_session_cookies() const;

  // A copy of the jar (for tests and diagnosis only; values are secrets).
  CookieJar cookies_snapshot() const;

 private:
  class AnswerSink;
  struct PendingSave {
    uint64_t generation;
    std::string text;
  };

  // Under the cookies lock: applies one answer's Set-Cookie values.
  std::optional<PendingSave> apply_answer_cookies(const std::vector<std::string>& values,
                                                  uint64_t request_epoch, int64_t now_ms);
  void save_if_newer(const PendingSave& save);
  void log(LogLevel level, const std::string& message) const;

  const std::string api_origin_;
  const std::string origin_header_;
  const std::string client_header_;
  const std::string api_host_;
  const std::shared_ptr<HttpTransport> http_;
  const std::shared_ptr<SessionStore> session_;
  const std::shared_ptr<const Clock> clock_;
  const ApiLogSink log_;

  mutable std::mutex cookies_mutex_;  // the cookies lock
  CookieJar jar_;
  uint64_t generation_ = 0;
  uint64_t clear_epoch_ = 0;

  std::mutex save_mutex_;          // orders SessionStore writes; never held with cookies_mutex_
  uint64_t written_generation_ = 0;
};

// "api.example.com" of "https://api.example.com:8443": after "://", before the last ":".
std::string api_host_of(std::string_view origin);

// NETWORK "the server could not be reached ({reason})".
IpcError map_http_error(TransportFailure failure);

}  // namespace morvat
