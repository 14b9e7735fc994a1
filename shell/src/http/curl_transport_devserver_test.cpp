// The real transport and client against the development back end (scripts/with-devserver.sh
// starts it and names it in MORVAT_TEST_DEVSERVER_ORIGIN and MORVAT_TEST_CA_FILE).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core/json.hpp"
#include "http/api_client.hpp"
#include "http/curl_transport.hpp"
#include "platform/system_clock.hpp"

namespace morvat {
namespace {

// A missing variable reads as empty, since a std::string cannot be built from a null pointer.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Keeps nothing, so cookies last as long as the ApiClient that received them and tests cannot pass
// a session to each other.
class NoSession : public SessionStore {
 public:
  Result<std::optional<std::string>, std::string> load_session() override { return std::optional<std::string>{}; }
  Status<std::string> save_session(const std::string&) override { return Unit{}; }
  Status<std::string> delete_session() override { return Unit{}; }
  std::string store_name() const override { return "none"; }
};

// Collects a whole answer (for the test hooks, which live outside /api).
class Collect : public ResponseSink {
 public:
  // Accepts everything, so the client's body limit does not apply to the hooks.
  bool on_head(const ResponseHead& h) override { head = h; return true; }
  bool on_body(std::string_view c) override { body.append(c); return true; }
  ResponseHead head;
  std::string body;
};

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    origin = env("MORVAT_TEST_DEVSERVER_ORIGIN");
    // A failed assertion in SetUp also skips the test body, so nothing runs against an empty
    // origin.
    ASSERT_FALSE(origin.empty()) << "run through scripts/with-devserver.sh";
    // The tests lean on these 1500 ms: a 5000 ms delay must exceed the limit and a 400 ms gap must
    // not.
    transport = make_transport(env("MORVAT_TEST_CA_FILE"), std::chrono::milliseconds(1500));
    // Clears what an earlier test left on the server. It needs the transport made just above.
    hook("POST", "/__test/reset", "");
  }

  static std::shared_ptr<HttpTransport> make_transport(std::string ca, std::chrono::milliseconds idle) {
    CurlTransportOptions o;
    o.extra_ca_file = std::move(ca);
    o.idle_limit = idle;
    return make_curl_transport(o).value();
  }

  // A null transport means the fixture's own and an empty address means the development server, so
  // a test names just the part it changes.
  ApiClient client(std::shared_ptr<HttpTransport> t = nullptr, std::string at = "") {
    return ApiClient({at.empty() ? origin : at, "https://pos.morvat.test", "0.3.2"}, t ? t : transport,
                     std::make_shared<NoSession>(), system_clock());
  }

  // Goes straight through the transport, without the client's /api prefix or cookies. The body is
  // always present, even as an empty string on a GET. An empty answer becomes a null Json, since
  // the strict parser needs text.
  Json hook(const std::string& method, const std::string& path, std::string body) {
    Collect c;
    HttpRequest r{method, origin + path, {{"Content-Type", "application/json"}}, std::move(body)};
    EXPECT_TRUE(transport->perform(r, c).ok());
    return c.body.empty() ? Json() : parse_json_strict(c.body).value();
  }
  // Scripts the answer to the send that follows, so it has to be called before that send.
  void next(const Json& answer) { hook("POST", "/__test/next", dump_compact(answer)); }
  // Hook calls are not in this list: the redirect test makes a reset, a scripted answer and one
  // send, and finds one entry.
  Json requests() { return hook("GET", "/__test/requests", "")["requests"]; }

  static Result<ApiAnswer, IpcError> send(ApiClient& c, ApiMethod m, std::string path, std::optional<std::string> body = {}) {
    return c.send(AcceptedRequest{m, std::move(path), std::move(body)});
  }

  std::string origin;
  std::shared_ptr<HttpTransport> transport;
};

TEST_F(DevServerTest, HealthSignInAndTheHeadersSent) {
  ApiClient c = client();
  auto health = send(c, ApiMethod::Get, "/health");
  ASSERT_TRUE(health) << health.error();
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->text, R"({"status":"ok"})");
  // The value depends on the server's clock, so its presence is what can be checked.
  ASSERT_TRUE(health->server_time_ms);

  auto login = send(c, ApiMethod::Post, "/v1/auth/login", R"({"email":"owner@morvat.test","password":"morvat-dev-pass"})");
  ASSERT_TRUE(login) << login.error();
  EXPECT_EQ(login->status, 200);
  // The sign-in cookie is in the jar before the next send, which is why the third request can
  // carry it.
  EXPECT_EQ(c.cookies_snapshot().count("tovrel_session"), 1u);
  auto cafes = send(c, ApiMethod::Get, "/v1/cafes");
  EXPECT_EQ(cafes->status, 200);

  Json log = requests();
  // Stops the test before the log is indexed if the count is off.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], "/health");
  EXPECT_EQ(log[0]["accept"], "application/json");
  EXPECT_EQ(log[0]["client"], "desktop/0.3.2");
  // The server's log gives null for a header that was not sent.
  EXPECT_TRUE(log[0]["origin"].is_null());
  EXPECT_TRUE(log[0]["content_type"].is_null());
  EXPECT_EQ(log[0]["cookie_names"], Json::array());
  EXPECT_EQ(log[1]["origin"], "https://pos.morvat.test");
  EXPECT_EQ(log[1]["content_type"], "application/json");
  EXPECT_EQ(log[2]["cookie_names"], Json::array({"tovrel_session"}));
  // Nothing of the client library's own: no user agent, no encodings, no expectations.
  for (const auto& r : log)
    for (const auto& h : r["header_names"]) {
      EXPECT_NE(h, "user-agent");
      EXPECT_NE(h, "accept-encoding");
      EXPECT_NE(h, "expect");
    }
}

TEST_F(DevServerTest, RedirectsAreAnswersAndNotFollowed) {
  // The target is a path that answers, so following it would show as a 200 and a second request.
  next({{"status", 302}, {"headers", {{"location", "/api/health"}}}, {"body", "moved"}});
  ApiClient c = client();
  auto r = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->text, "moved");
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(DevServerTest, AnswersOverOneMebibyte) {
  ApiClient c = client();
  // The server announces 2000000 bytes and then goes silent. The size error can therefore come
  // only from the head; waiting for the body would end as NETWORK after the idle limit.
  next({{"status", 200}, {"headers", {{"content-length", "2000000"}, {"set-cookie", "sid=1"}}}, {"after_head", "stall"}});
  auto announced = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error(), (IpcError{"BODY_TOO_LARGE", "body of 2000000 bytes exceeds the limit of 1048576 bytes"}));
  EXPECT_EQ(c.cookies_snapshot().count("sid"), 1u);  // applied before the body

  // Exactly the limit, received over a real connection in whatever pieces libcurl delivers.
  next({{"status", 200}, {"body_bytes", 1048576}});
  auto exact = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->text.size(), 1048576u);

  // One byte more, so the refusal cannot come before the last byte unless the length was
  // announced.
  next({{"status", 200}, {"body_bytes", 1048577}});
  auto grown = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error().code, "BODY_TOO_LARGE");
  EXPECT_EQ(grown.error().message.rfind("body of 10", 0), 0u) << grown.error().message;
  EXPECT_NE(grown.error().message.find(" exceeds the limit of 1048576 bytes"), std::string::npos);
}

TEST_F(DevServerTest, StalledAnswersEndAsTimedOut) {
  ApiClient c = client();
  const IpcError timed_out{"NETWORK", "the server could not be reached (timed out)"};
  // The head arrives and then nothing does: on_progress sees no change for 1500 ms and ends the
  // exchange.
  next({{"status", 200}, {"after_head", "stall"}});
  auto after_head = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_FALSE(after_head);
  EXPECT_EQ(after_head.error(), timed_out);

  // Here the silence comes before the head, and the caller gets the same error.
  next({{"delay_ms", 5000}, {"status", 200}, {"body", "late"}});
  auto before_head = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_FALSE(before_head);
  EXPECT_EQ(before_head.error(), timed_out);

  // A slow answer that keeps sending is not stalled: only silence counts.
  next({{"status", 200}, {"body_bytes", 8}, {"chunk_bytes", 1}, {"chunk_delay_ms", 400}});
  auto slow = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_EQ(slow->text, "xxxxxxxx");

  // Ten bytes are promised and the connection closes first. libcurl reports that at once, so the
  // error is a failed request and not a time-out.
  next({{"status", 200}, {"headers", {{"content-length", "10"}}}, {"after_head", "drop"}});
  auto dropped = send(c, ApiMethod::Get, "/v1/x");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), (IpcError{"NETWORK", "the server could not be reached (request failed)"}));
}

TEST_F(DevServerTest, RefusedConnectionAndUnknownAuthority) {
  // A port that was free a moment ago: nothing listens there.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the system to choose a free one, and getsockname then reads which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket was bound but never listened, so after closing it a connection to that port is
  // refused.
  close(fd);
  // The refusal happens before TLS starts, so the certificate plays no part in this half.
  ApiClient refused = client(nullptr, "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  auto r = send(refused, ApiMethod::Get, "/health");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (IpcError{"NETWORK", "the server could not be reached (could not connect)"}));

  // A separate transport is needed because the CA file is fixed when a transport is built. Its
  // connections are new as well, so the handshake cannot be skipped by reusing one that was
  // already accepted.
  ApiClient stranger = client(make_transport(env("MORVAT_TEST_OTHER_CA_FILE"), std::chrono::seconds(5)));
  r = send(stranger, ApiMethod::Get, "/health");
  ASSERT_FALSE(r);
  // A certificate that fails verification is classed with a refused connection, so both halves
  // expect the same text.
  EXPECT_EQ(r.error(), (IpcError{"NETWORK", "the server could not be reached (could not connect)"}));
}

}  // namespace
}  // namespace morvat
