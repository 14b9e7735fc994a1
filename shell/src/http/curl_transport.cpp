/*
 * Runs each exchange as one blocking libcurl call on a pooled handle. The callbacks gather header
 * lines into a head, pass it and then the body chunks to the caller's sink, and watch for silence.
 * They share an Exchange on the stack of perform, whose flags record why a callback broke off,
 * since libcurl's own code cannot tell. Several threads may perform at once: the handle pool has
 * its mutex, and the DNS and TLS session caches are locked through callbacks that the factory
 * installs before the transport is handed out.
 */
#include "http/curl_transport.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "core/text.hpp"

namespace morvat {

// Matches names without regard to ASCII case and keeps the order of arrival, for headers such as
// Set-Cookie that may repeat.
std::vector<std::string> ResponseHead::all(std::string_view name) const {
  const std::string want = lowercase_ascii_text(name);
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (lowercase_ascii_text(n) == want) out.push_back(v);
  return out;
}

// nullopt means the header is absent; a header with an empty value gives an empty string.
std::optional<std::string> ResponseHead::first(std::string_view name) const {
  const std::string want = lowercase_ascii_text(name);
  for (const auto& [n, v] : headers)
    if (lowercase_ascii_text(n) == want) return v;
  return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

// What one exchange's callbacks share.
struct Exchange {
  Exchange(ResponseSink* s, CURL* h, std::chrono::milliseconds idle, bool follow)
      : sink(s), handle(h), idle_limit(idle), follows_redirects(follow) {}
  ResponseSink* sink;
  CURL* handle;
  std::chrono::milliseconds idle_limit;
  bool follows_redirects;
  // Starts with the exchange, so time spent connecting counts as silence too.
  Clock::time_point last_activity = Clock::now();
  // No real total is negative, so the first progress call always registers as a change.
  curl_off_t last_progress = -1;
  ResponseHead head;
  bool head_done = false;
  bool stopped = false;
  bool idle_timed_out = false;
};

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// libcurl hands over one complete header line per call, without a terminating zero. Returning
// anything other than n aborts the transfer, so lines that are skipped still return n.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  x->last_activity = Clock::now();
  if (x->head_done) return n;  // trailers are ignored
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {  // a new status line: an interim answer came before
    x->head.headers.clear();
    return n;
  }
  // The blank line closes a header block. The status is asked from libcurl because the status line
  // itself was not kept.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(x->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {  // interim answer: wait for the final one
      x->head.headers.clear();
      return n;
    }
    // A 3xx without Location, such as 304, has nowhere to go and counts as the final answer.
    if (x->follows_redirects && status >= 300 && status < 400 && x->head.first("Location")) {
      x->head.headers.clear();  // the library follows it: the next answer is the one that counts
      return n;
    }
    x->head.status = status;
    x->head_done = true;
    if (!x->sink->on_head(x->head)) {
      // The flag lets perform report Stopped; to libcurl the short count is just a write error.
      x->stopped = true;
      return 0;
    }
    return n;
  }
  // A folded line with no header before it falls through to the colon test.
  if ((line.front() == ' ' || line.front() == '\t') && !x->head.headers.empty()) {
    // An obsolete folded line continues the previous value.
    auto& value = x->head.headers.back().second;
    value += ' ';
    value += trim_ows(line);
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  x->head.headers.emplace_back(std::string(line.substr(0, colon)),
                               std::string(trim_ows(line.substr(colon + 1))));
  return n;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  x->last_activity = Clock::now();
  if (!x->sink->on_body(std::string_view(data, n))) {
    x->stopped = true;
    // Returning 0 would pass as success for an empty chunk; this value cannot be mistaken for a
    // byte count.
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// libcurl calls this about once a second even when nothing moves, which is what lets silence be
// noticed. An exchange may therefore outlast the limit by about that much.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* x = static_cast<Exchange*>(user);
  const auto now = Clock::now();
  // Bytes in either direction count, so a long upload is not taken for a stall.
  if (dlnow + ulnow != x->last_progress) {
    x->last_progress = dlnow + ulnow;
    x->last_activity = now;
  }
  if (now - x->last_activity >= x->idle_limit) {
    x->idle_timed_out = true;
    return 1;
  }
  return 0;
}

// Failures to resolve, connect or agree on TLS are one group: no request got through. A connect
// time-out arrives as CURLE_OPERATION_TIMEDOUT and so is reported as TimedOut.
TransportFailure classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return TransportFailure::CouldNotConnect;
    default:
      return TransportFailure::RequestFailed;
  }
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(CurlTransportOptions options, CURLSH* share)
      : options_(std::move(options)), share_(share) {}

  ~CurlTransport() override {
    // Handles go first, because libcurl refuses to free a share that a handle still uses.
    // Exchanges must have ended by now, since a handle in use is not in this list.
    for (CURL* h : idle_) curl_easy_cleanup(h);
    curl_share_cleanup(share_);
  }

  // One mutex per kind of shared data. The access argument is ignored, so readers exclude each
  // other as well.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlTransport*>(user)->share_locks_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlTransport*>(user)->share_locks_[data % kLocks].unlock();
  }

  Status<TransportError> perform(const HttpRequest& req, ResponseSink& sink) override {
    CURL* h = take_handle();
    if (!h) return err(TransportError{TransportFailure::RequestFailed, "no handle"});
    Exchange x(&sink, h, options_.idle_limit, options_.max_redirects > 0);

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : req.headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // Headers the library would add on its own are switched off.
    headers = curl_slist_append(headers, "Expect:");
    // A name with nothing after the colon removes that header; a POST without a body would
    // otherwise carry libcurl's form type.
    if (!req.body) headers = curl_slist_append(headers, "Content-Type:");

    curl_easy_setopt(h, CURLOPT_SHARE, share_);
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for time-outs, which does not work with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (options_.max_redirects > 0) {
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    // Otherwise a proxy's answer to CONNECT would reach on_header, and its blank line would end
    // the head too early.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // This covers the connecting phase alone. No total time is set, so a long answer may run on
    // while bytes keep coming.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.extra_ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options_.extra_ca_file->c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (req.body) {
      // The explicit size lets a body contain zero bytes. libcurl does not copy the data, so
      // req.body must stay alive until perform ends.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
      // Setting the post fields makes the request a POST, so the real method name is put back
      // here, for a GET with a body for example.
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else if (req.method == "POST") {
      // Size 0 sends an empty body; without it libcurl would look for data from a read callback.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    } else if (req.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    // Progress calls are off by default, and the idle limit depends on them.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(h);
    // The list had to live through the transfer, as libcurl keeps only the pointer.
    curl_slist_free_all(headers);
    give_back(h);

    if (code == CURLE_OK) {
      if (!x.head_done) return err(TransportError{TransportFailure::RequestFailed, "no answer"});
      return Unit{};
    }
    // The flags come before classify, which would turn a callback's abort into RequestFailed.
    if (x.stopped) return err(TransportError{TransportFailure::Stopped, ""});
    if (x.idle_timed_out)
      return err(TransportError{TransportFailure::TimedOut, "nothing received within the idle limit"});
    return err(TransportError{classify(code), curl_easy_strerror(code)});
  }

 private:
  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  // Limits what is kept, not what runs: of twelve exchanges at once, up to eight handles stay and
  // the rest are freed.
  static constexpr size_t kMaxIdleHandles = 8;

  // An idle handle keeps its open connections, so a later exchange can reuse them.
  CURL* take_handle() {
    {
      std::lock_guard lk(idle_mutex_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        // Clears the previous exchange's options, whose pointers refer to a finished Exchange, but
        // leaves open connections in place.
        curl_easy_reset(h);
        return h;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* h) {
    std::lock_guard lk(idle_mutex_);
    if (idle_.size() < kMaxIdleHandles) idle_.push_back(h);
    else curl_easy_cleanup(h);
  }

  const CurlTransportOptions options_;
  CURLSH* share_;
  std::array<std::mutex, kLocks> share_locks_;
  std::mutex idle_mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace

Result<std::shared_ptr<HttpTransport>, std::string> make_curl_transport(CurlTransportOptions options) {
  static std::once_flag once;
  static CURLcode init = CURLE_OK;
  // Global set-up runs once per process. Its result is kept, so a failure is reported to later
  // callers as well.
  std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init != CURLE_OK) return err(std::string(curl_easy_strerror(init)));

  CURLSH* share = curl_share_init();
  if (!share) return err(std::string("could not create the connection share"));
  // The transport must exist first, because its address becomes the user data of the lock
  // callbacks. Those are set before sharing is switched on, so shared data is not used without a
  // lock.
  auto transport = std::make_shared<CurlTransport>(std::move(options), share);
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlTransport::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlTransport::unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, transport.get());
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return std::shared_ptr<HttpTransport>(std::move(transport));
}

}  // namespace morvat
