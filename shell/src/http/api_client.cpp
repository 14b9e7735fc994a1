/*
 * Sends requests to the API origin with the session cookies attached and keeps the cookies that
 * answers bring. Under the cookies lock, send takes the Cookie header and the clear epoch, then
 * releases it and lets an AnswerSink consume the response. The sink changes the jar as soon as the
 * head arrives, and send saves that change once the exchange is over. Generations decide which
 * save may reach the store, while the epoch limits what a late answer may do to the jar.
 */
#include "http/api_client.hpp"

#include "core/http/http_date.hpp"
#include "core/http/utf8_lossy.hpp"

namespace morvat {

namespace {

constexpr const char* kLogTarget = log_targets::kHttpClient;

// Printable ASCII and tab. A line break inside a value would end the header line early, so it is
// refused; an empty value passes.
bool is_header_value(std::string_view v) {
  for (unsigned char c : v)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return false;
  return true;
}

// Applied to the Date header before parsing; a value with other bytes leaves the server time
// empty.
bool visible_or_blank(std::string_view v) {
  for (unsigned char c : v)
    if (!((c >= 0x21 && c <= 0x7E) || c == ' ' || c == '\t')) return false;
  return true;
}

// An unsigned decimal number with an optional "+"; nothing when it does not read as one.
std::optional<uint64_t> read_content_length(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests for overflow before multiplying. With n at 1844674407370955161 a next digit 5 gives
    // exactly UINT64_MAX and passes, while for 6 the limit drops to 1844674407370955160 and the
    // number is refused.
    if (n > (UINT64_MAX - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string api_host_of(std::string_view origin) {
  size_t scheme = origin.find("://");
  std::string_view rest = scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
  size_t colon = rest.rfind(':');
  return std::string(colon == std::string_view::npos ? rest : rest.substr(0, colon));
}

IpcError map_http_error(TransportFailure failure) {
  const char* reason = failure == TransportFailure::TimedOut          ? "timed out"
                       : failure == TransportFailure::CouldNotConnect ? "could not connect"
                                                                      : "request failed";
  return new_ipc_error(codes::kNetwork,
                       std::string("the server could not be reached (") + reason + ")");
}

// Reads one answer: cookies and Date when the head arrives, then the body within its cap.
class ApiClient::AnswerSink final : public ResponseSink {
 public:
  AnswerSink(ApiClient& client, uint64_t epoch) : client_(client), epoch_(epoch) {}

  bool on_head(const ResponseHead& head) override {
    const int64_t now = client_.clock_->now_ms();
    status = head.status;
    // Done before the length check, so an answer refused for its size still updates the session.
    pending_save = client_.apply_answer_cookies(head.all("set-cookie"), epoch_, now);
    if (auto date = head.first("date"); date && visible_or_blank(*date))
      server_time = parse_http_date(*date);
    if (auto length = head.first("content-length")) {
      // Refuses an announced oversize before any body is read. A length that does not parse is
      // ignored, and on_body still enforces the cap.
      if (auto n = read_content_length(*length); n && *n > kMaxResponseBodyBytes) {
        too_large = *n;
        return false;
      }
    }
    return true;
  }

  bool on_body(std::string_view chunk) override {
    // A body of exactly the cap is accepted. The size reported is what had arrived with this
    // chunk, not the full length of the answer.
    if (body.size() + chunk.size() > kMaxResponseBodyBytes) {
      too_large = body.size() + chunk.size();
      return false;
    }
    body.append(chunk);
    return true;
  }

  long status = 0;
  std::string body;
  std::optional<int64_t> server_time;
  std::optional<uint64_t> too_large;
  std::optional<PendingSave> pending_save;

 private:
  ApiClient& client_;
  const uint64_t epoch_;
};

// The host is derived from the api_origin_ member, not from the moved-from config field, so
// api_origin_ must stay declared before api_host_.
ApiClient::ApiClient(ApiClientConfig config, std::shared_ptr<HttpTransport> http,
                     std::shared_ptr<SessionStore> session, std::shared_ptr<const Clock> clock,
                     ApiLogSink log)
    : api_origin_(std::move(config.api_origin)),
      origin_header_(std::move(config.origin_header)),
      client_header_("desktop/" + config.version),
      api_host_(api_host_of(api_origin_)),
      http_(std::move(http)),
      session_(std::move(session)),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

void ApiClient::log(LogLevel level, const std::string& message) const {
  if (log_) log_(level, kLogTarget, message);
  else log_record(level, kLogTarget, message);
}

Result<ApiAnswer, IpcError> ApiClient::send(const AcceptedRequest& req) {
  std::optional<std::string> cookie;
  uint64_t epoch;
  {
    // Cookies and epoch are read under one lock. If a sign-out could fall between them, old
    // cookies would carry the new epoch and their answer could restore the session.
    std::lock_guard lk(cookies_mutex_);
    cookie = cookie_header_value(jar_, clock_->now_ms());
    epoch = clear_epoch_;
  }
  if (cookie && !is_header_value(*cookie)) return err(new_ipc_error(codes::kInternal, "cookie header"));

  HttpRequest http{api_method_text(req.method), api_origin_ + "/api" + req.path, {}, req.body};
  http.headers.emplace_back("Accept", "application/json");
  http.headers.emplace_back("X-Morvat-Client", client_header_);
  if (req.method != ApiMethod::Get) http.headers.emplace_back("Origin", origin_header_);
  if (cookie) http.headers.emplace_back("Cookie", std::move(*cookie));
  if (req.body) http.headers.emplace_back("Content-Type", "application/json");

  AnswerSink sink(*this, epoch);
  auto sent = http_->perform(http, sink);
  // The jar was changed when the head arrived; its save stands whatever the body does.
  if (sink.pending_save) save_if_newer(*sink.pending_save);
  // Checked before the transport result: a sink that stops the transfer may also make perform
  // fail, and the caller would then see NETWORK instead of the size error.
  if (sink.too_large)
    return err(ipc_error_from_core(CoreError::body_too_large(*sink.too_large, kMaxResponseBodyBytes)));
  if (!sent) return err(map_http_error(sent.error().failure));
  return ApiAnswer{sink.status, utf8_lossy(sink.body), sink.server_time};
}

std::optional<ApiClient::PendingSave> ApiClient::apply_answer_cookies(
    const std::vector<std::string>& values, uint64_t request_epoch, int64_t now) {
  std::lock_guard lk(cookies_mutex_);
  // A request sent in epoch 3 whose answer arrives after a sign-out, in epoch 4, may only delete
  // cookies.
  const CookieWrites writes = request_epoch == clear_epoch_ ? CookieWrites::All : CookieWrites::DeletionsOnly;
  // An unchanged jar takes no generation and causes no write to the store.
  if (!apply_set_cookies(jar_, values, now, api_host_, writes)) return std::nullopt;
  // The text is built under the same lock as the number, so each generation matches one state of
  // the jar.
  return PendingSave{++generation_, session_text(jar_)};
}

void ApiClient::save_if_newer(const PendingSave& save) {
  std::lock_guard lk(save_mutex_);
  // If generation 6 was written first, a delayed save of 5 ends here.
  if (save.generation <= written_generation_) return;  // a newer jar was written already
  // Recorded before the write, so a failed save still blocks older ones. The failure is only
  // logged, and the request keeps its answer.
  written_generation_ = save.generation;
  auto r = session_->save_session(save.text);
  if (!r) log(LogLevel::Error, "session vault (" + session_->store_name() + ") could not be written: " + r.error());
}

// Reads the store before taking the cookies lock. A failed read and a missing stored session both
// leave the jar empty, but only the failure is logged.
void ApiClient::restore_session_cookies(int64_t now) {
  auto loaded = session_->load_session();
  CookieJar jar;
  if (!loaded) {
    log(LogLevel::Warn, "session vault (" + session_->store_name() + ") could not be read: " + loaded.error());
  } else if (*loaded) {
    jar = jar_from_session_text(**loaded, now);
  }
  std::lock_guard lk(cookies_mutex_);
  jar_ = std::move(jar);
}

Status<IpcError> ApiClient::clear_session() {
  uint64_t generation;
  {
    std::lock_guard lk(cookies_mutex_);
    jar_.clear();
    ++clear_epoch_;
    generation = ++generation_;
  }
  std::lock_guard lk(save_mutex_);
  // Claims the generation before deleting. If an answer took 7 and this clear took 8, the pending
  // save of 7 finds 8 and writes nothing.
  if (generation > written_generation_) written_generation_ = generation;
  auto r = session_->delete_session();
  if (!r) return err(new_ipc_error(codes::kInternal, "session vault: " + r.error()));
  return Unit{};
}

bool ApiClient::has_session_cookies() const {
  std::lock_guard lk(cookies_mutex_);
  return !jar_.empty();
}

CookieJar ApiClient::cookies_snapshot() const {
  std::lock_guard lk(cookies_mutex_);
  return jar_;
}

}  // namespace morvat
