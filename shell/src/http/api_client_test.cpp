// Aggregate answers are written with only the members that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "http/api_client.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <thread>

#include "testing/manual_clock.hpp"

namespace morvat {
namespace {

// Plays back scripted answers and records what was sent.
class ScriptedTransport : public HttpTransport {
 public:
  // Tests fill this by position, so the order of members matters: in {200, headers, chunks,
  // TimedOut} the fourth value lands in fail_after_head. A member added in the middle would shift
  // those initialisers.
  struct Answer {
    long status = 200;
    std::vector<HttpHeader> headers;
    std::vector<std::string> chunks;
    std::optional<TransportFailure> fail_after_head;  // a broken body
    std::optional<TransportFailure> fail_before_head; // no answer
    std::function<void()> before_head;                // runs on the sending thread
    std::function<void()> after_head;
  };
  std::vector<Answer> answers;
  std::vector<HttpRequest> sent;
  // Guards sent and answers while two threads are inside perform. Tests read both directly once
  // their sends have finished.
  std::mutex m;

  // The nth request gets the nth answer. A script that is too short makes at() throw
  // std::out_of_range instead of repeating an answer.
  Status<TransportError> perform(const HttpRequest& req, ResponseSink& sink) override {
    Answer a;
    {
      std::lock_guard lk(m);
      sent.push_back(req);
      // The answer is copied out so that the hooks run without the lock. A hook may block until
      // another thread has been through perform, which would deadlock if m were still held.
      a = answers.at(sent.size() - 1);
    }
    // This hook runs even when the answer is a failure. By now the request is already in sent, so
    // the hook sees the moment between sending and the first byte of the answer.
    if (a.before_head) a.before_head();
    if (a.fail_before_head) return err(TransportError{*a.fail_before_head, ""});
    // A sink that refuses the head ends the exchange as Stopped, and no chunk is delivered.
    if (!sink.on_head(ResponseHead{a.status, a.headers})) return err(TransportError{TransportFailure::Stopped, ""});
    if (a.after_head) a.after_head();
    for (const auto& c : a.chunks)
      if (!sink.on_body(c)) return err(TransportError{TransportFailure::Stopped, ""});
    // A broken body fails after its chunks have been handed over, so the sink has already seen the
    // head and a partial body.
    if (a.fail_after_head) return err(TransportError{*a.fail_after_head, ""});
    return Unit{};
  }
};

class MemorySessionStore : public SessionStore {
 public:
  std::optional<std::string> text;
  // Holds the texts that were really stored; a refused save leaves no trace here, so its size
  // counts successful writes.
  std::vector<std::string> writes;
  int deletes = 0;
  bool fail_writes = false, fail_deletes = false, fail_reads = false;
  std::function<void(const std::string&)> on_save;  // runs before the write lands

  Result<std::optional<std::string>, std::string> load_session() override {
    if (fail_reads) return err(std::string("locked"));
    return text;
  }
  Status<std::string> save_session(const std::string& t) override {
    if (on_save) on_save(t);
    // Failing before the assignment keeps the earlier text, as a store that rejects a write would.
    if (fail_writes) return err(std::string("no secret service"));
    text = t;
    writes.push_back(t);
    return Unit{};
  }
  Status<std::string> delete_session() override {
    if (fail_deletes) return err(std::string("no secret service"));
    // Counts successful deletions; a refused one leaves both the count and the text alone.
    ++deletes;
    text.reset();
    return Unit{};
  }
  std::string store_name() const override { return "memory"; }
};

// The log callback captures this, so a Fixture must stay where it was built. The members the
// client uses are declared above it: they exist before it is constructed and outlive it.
struct Fixture {
  std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
  std::shared_ptr<MemorySessionStore> vault = std::make_shared<MemorySessionStore>();
  std::vector<std::string> logs;
  ApiClient client{{"https://api.example.com:8443", "https://pos.example.com", "0.3.2"}, http, vault,
                   std::make_shared<testing_support::ManualClock>(1'800'000'000'000),
                   [this](LogLevel level, std::string_view target, std::string_view msg) {
                     // One log call becomes one line of level, target and message, so a test can
                     // compare the whole line at once.
                     logs.push_back(std::string(log_level_name(level)) + " " + std::string(target) + " " + std::string(msg));
                   }};

  Result<ApiAnswer, IpcError> send(ApiMethod m, std::string path, std::optional<std::string> body = {}) {
    return client.send(AcceptedRequest{m, std::move(path), std::move(body)});
  }
};

TEST(ApiClientTest, HeadersUrlAndBody) {
  Fixture f;
  // An empty {} is a 200 without headers or chunks. The third answer sets its cookies out of name
  // order and with two spellings of the header name, so the fourth request shows both sorting and
  // case-blind matching.
  f.http->answers = {{}, {}, {200, {{"Set-Cookie", "b=2"}, {"set-cookie", "a=1"}}}, {}};
  ASSERT_TRUE(f.send(ApiMethod::Get, "/health?probe=1"));
  ASSERT_TRUE(f.send(ApiMethod::Post, "/v1/auth/login", R"({"email":"x"})"));
  ASSERT_TRUE(f.send(ApiMethod::Get, "/v1/cafes", ""));
  ASSERT_TRUE(f.send(ApiMethod::Delete, "/v1/x"));

  const auto& s = f.http->sent;
  EXPECT_EQ(s[0].method, "GET");
  // The client puts /api between the origin and the path and keeps the query: "/health?probe=1"
  // becomes "/api/health?probe=1".
  EXPECT_EQ(s[0].url, "https://api.example.com:8443/api/health?probe=1");
  // Comparing whole vectors also checks the order and that nothing else is sent: a GET carries no
  // Origin.
  EXPECT_EQ(s[0].headers, (std::vector<HttpHeader>{{"Accept", "application/json"},
                                                   {"X-Morvat-Client", "desktop/0.3.2"}}));
  EXPECT_EQ(s[0].body, std::nullopt);
  EXPECT_EQ(s[1].headers, (std::vector<HttpHeader>{{"Accept", "application/json"},
                                                   {"X-Morvat-Client", "desktop/0.3.2"},
                                                   {"Origin", "https://pos.example.com"},
                                                   {"Content-Type", "application/json"}}));
  EXPECT_EQ(s[1].body, R"({"email":"x"})");
  // A GET with a (empty) body carries it, and its type.
  EXPECT_EQ(s[2].headers.back(), (HttpHeader{"Content-Type", "application/json"}));
  // An empty string is a body that is present, unlike the nullopt of the first request.
  EXPECT_EQ(s[2].body, "");
  // Cookies in name order, once live.
  EXPECT_EQ(s[3].headers, (std::vector<HttpHeader>{{"Accept", "application/json"},
                                                   {"X-Morvat-Client", "desktop/0.3.2"},
                                                   {"Origin", "https://pos.example.com"},
                                                   {"Cookie", "a=1; b=2"}}));
  // The host comes without scheme or port.
  EXPECT_EQ(f.client.api_host(), "api.example.com");
}

TEST(ApiClientTest, AnswersStatusTextAndDate) {
  Fixture f;
  f.http->answers = {
      {302, {{"Location", "https://elsewhere/"}}, {"moved"}},
      {200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}}, {"caf", "\xC3", "\xA9 \xFF"}},
      {204, {{"Date", "Mon, 06 Nov 1994 08:49:37 GMT"}}, {}},
  };
  auto r1 = f.send(ApiMethod::Get, "/v1/x");
  // A redirect is a successful result for the client; the caller gets 302 and its body as they
  // came.
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->status, 302);
  EXPECT_EQ(r1->text, "moved");
  EXPECT_EQ(f.http->sent.size(), 1u);
  auto r2 = f.send(ApiMethod::Get, "/v1/x");
  // The two bytes of "é" arrive in separate chunks, so decoding chunk by chunk would damage it.
  // The lone FF is not valid UTF-8 and becomes the replacement character EF BF BD.
  EXPECT_EQ(r2->text, "caf\xC3\xA9 \xEF\xBF\xBD");
  // The Date header is read as GMT: 784111777 seconds after the start of 1970, times 1000.
  EXPECT_EQ(r2->server_time_ms, 784111777000);
  auto r3 = f.send(ApiMethod::Get, "/v1/x");
  EXPECT_EQ(r3->text, "");
  EXPECT_EQ(r3->server_time_ms, std::nullopt);  // wrong week day
}

TEST(ApiClientTest, BodyLimitAndCookiesOfARefusedAnswer) {
  Fixture f;
  // Two halves make 1048576 bytes, exactly the limit, and the extra "y" makes 1048577.
  const std::string half(524288, 'x');
  f.http->answers = {
      {200, {{"Content-Length", "+2000000"}, {"Set-Cookie", "sid=1"}}, {"never read"}},
      {200, {}, {half, half}},
      {200, {}, {half, half, "y"}},
      {200, {{"Content-Length", "12abc"}}, {"ok"}},  // unreadable length: ignored
      {500, {{"Set-Cookie", "sid=2"}}, {"oops"}},
  };
  auto r = f.send(ApiMethod::Get, "/v1/big");
  ASSERT_FALSE(r);
  // The announced length alone decides this; the leading plus sign is accepted and read as
  // 2000000.
  EXPECT_EQ(r.error(), (IpcError{"BODY_TOO_LARGE", "body of 2000000 bytes exceeds the limit of 1048576 bytes"}));
  // Refusing the body does not undo the head: the cookie is in the jar and has been saved.
  EXPECT_EQ(f.client.cookies_snapshot().at("sid").value, "1");
  EXPECT_EQ(f.vault->writes.size(), 1u);

  // The limit itself still passes; the refusal starts one byte above it.
  EXPECT_EQ(f.send(ApiMethod::Get, "/v1/x")->text.size(), 1048576u);
  r = f.send(ApiMethod::Get, "/v1/x");
  EXPECT_EQ(r.error().message, "body of 1048577 bytes exceeds the limit of 1048576 bytes");
  EXPECT_EQ(f.send(ApiMethod::Get, "/v1/x")->text, "ok");

  auto five = f.send(ApiMethod::Get, "/v1/x");
  // A server error is an answer, not a failed send, and its cookie replaces sid=1.
  EXPECT_EQ(five->status, 500);
  EXPECT_EQ(f.vault->text, R"([{"name":"sid","value":"2","expires_at_ms":null}])");
}

TEST(ApiClientTest, TransportFailuresBecomeNetwork) {
  Fixture f;
  // The first three fail before a head reaches the client. The last delivers a head and "part"
  // before timing out, yet gives the same kind of error, and the partial text is not returned.
  f.http->answers = {
      {.fail_before_head = TransportFailure::TimedOut},
      {.fail_before_head = TransportFailure::CouldNotConnect},
      {.fail_before_head = TransportFailure::RequestFailed},
      {200, {{"Set-Cookie", "sid=1"}}, {"part"}, TransportFailure::TimedOut},
  };
  const char* reasons[] = {"timed out", "could not connect", "request failed", "timed out"};
  for (const char* reason : reasons) {
    auto r = f.send(ApiMethod::Get, "/v1/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (IpcError{"NETWORK", std::string("the server could not be reached (") + reason + ")"}));
  }
  // The stalled answer's cookies stand.
  EXPECT_EQ(f.client.cookies_snapshot().size(), 1u);
  EXPECT_EQ(f.vault->writes.size(), 1u);
}

TEST(ApiClientTest, UnchangedJarIsNotWrittenAndWriteFailuresAreLoggedWithoutValues) {
  Fixture f;
  f.http->answers = {{200, {{"Set-Cookie", "sid=secret-value"}}}, {200, {{"Set-Cookie", "sid=secret-value"}}},
                     {200, {}}, {200, {{"Set-Cookie", "sid=other-secret"}}}};
  (void)f.send(ApiMethod::Get, "/v1/x");
  (void)f.send(ApiMethod::Get, "/v1/x");
  (void)f.send(ApiMethod::Get, "/v1/x");
  // Three answers, one write: the second sets the same value again and the third sets no cookie,
  // so neither changes the jar.
  EXPECT_EQ(f.vault->writes.size(), 1u);
  f.vault->fail_writes = true;
  auto r = f.send(ApiMethod::Get, "/v1/x");
  EXPECT_TRUE(r);  // the request still succeeds
  // The jar moves on even though the vault still holds the earlier value.
  EXPECT_EQ(f.client.cookies_snapshot().at("sid").value, "other-secret");
  ASSERT_EQ(f.logs.size(), 1u);
  EXPECT_EQ(f.logs[0], "ERROR morvat_pos::http::client session vault (memory) could not be written: no secret service");
  for (const auto& line : f.logs) EXPECT_EQ(line.find("secret-"), std::string::npos);
}

// Two answers race: the older answer's jar is applied first, but its save comes after the
// newer answer's save. The older text must not be written over the newer one.
TEST(ApiClientTest, AnOlderJarIsNeverWrittenOverANewerOne) {
  Fixture f;
  std::mutex m;
  std::condition_variable cv;
  // Both flags are read and written under m and tested in the wait predicates, so a notification
  // sent before the other side waits is not lost.
  bool applied = false, second_done = false;
  f.http->answers = {{200, {{"Set-Cookie", "sid=old"}}}, {200, {{"Set-Cookie", "sid=new"}}}};
  // Runs after on_head has taken the old cookie but before perform returns, which holds the first
  // send short of its save. Waiting releases m, so the main thread can go on.
  f.http->answers[0].after_head = [&] {
    std::unique_lock lk(m);
    applied = true;
    cv.notify_all();
    cv.wait(lk, [&] { return second_done; });
  };
  std::thread first([&] { (void)f.send(ApiMethod::Get, "/v1/a"); });
  {
    std::unique_lock lk(m);
    // Waiting here also fixes which answer goes where: the first thread has taken answer 0, so the
    // next send gets answer 1.
    cv.wait(lk, [&] { return applied; });
  }
  (void)f.send(ApiMethod::Get, "/v1/b");
  {
    std::lock_guard lk(m);
    second_done = true;
  }
  cv.notify_all();
  // The vault has no lock of its own; joining makes its list complete and readable from this
  // thread.
  first.join();
  // A single entry shows that the older save was skipped, not merely overwritten later.
  EXPECT_EQ(f.vault->writes, std::vector<std::string>{R"([{"name":"sid","value":"new","expires_at_ms":null}])"});
}

TEST(ApiClientTest, AnswersToRequestsSentBeforeAClearCannotRestoreTheSession) {
  Fixture f;
  f.http->answers = {
      {200, {{"Set-Cookie", "sid=1"}, {"Set-Cookie", "keep=1"}}},
      // Sent before the clear; its answer arrives after it.
      {200, {{"Set-Cookie", "sid=2"}, {"Set-Cookie", "other=1"}}},
      // Sent after the clear.
      {200, {{"Set-Cookie", "sid=3"}}},
  };
  (void)f.send(ApiMethod::Get, "/v1/login");
  // The hook calls clear_session from inside the running send, on the same thread, so a clear must
  // be able to finish while an exchange is open.
  f.http->answers[1].before_head = [&] { ASSERT_TRUE(f.client.clear_session()); };
  (void)f.send(ApiMethod::Get, "/v1/slow");
  // The late answer is ignored as a whole: other=1, a name the jar never held, is dropped along
  // with sid=2.
  EXPECT_TRUE(f.client.cookies_snapshot().empty());
  EXPECT_EQ(f.vault->text, std::nullopt);
  EXPECT_EQ(f.vault->deletes, 1);
  (void)f.send(ApiMethod::Get, "/v1/login-again");
  // A request sent after the clear belongs to the new session, so its cookie is accepted and saved
  // again.
  EXPECT_EQ(f.client.cookies_snapshot().at("sid").value, "3");
  EXPECT_EQ(f.vault->text, R"([{"name":"sid","value":"3","expires_at_ms":null}])");
}

TEST(ApiClientTest, ClearSessionFailureStillEmptiesTheJar) {
  Fixture f;
  f.http->answers = {{200, {{"Set-Cookie", "sid=1"}}}};
  (void)f.send(ApiMethod::Get, "/v1/x");
  f.vault->fail_deletes = true;
  auto r = f.client.clear_session();
  ASSERT_FALSE(r);
  // The store's own text is passed on behind a fixed prefix. The caller learns that the saved copy
  // may remain, although the jar is already empty.
  EXPECT_EQ(r.error(), (IpcError{"INTERNAL", "session vault: no secret service"}));
  EXPECT_TRUE(f.client.cookies_snapshot().empty());
}

TEST(ApiClientTest, RestoreAtStartUp) {
  Fixture f;
  f.vault->text = R"([{"name":"sid","value":"1","expires_at_ms":null},{"name":"old","value":"1","expires_at_ms":5}])";
  f.client.restore_session_cookies(1000);
  // With the time at 1000 the cookie that expired at 5 is dropped; a null expiry keeps sid.
  EXPECT_EQ(f.client.cookies_snapshot().size(), 1u);
  // Dropping an expired cookie while restoring does not write the shorter list back.
  EXPECT_TRUE(f.vault->writes.empty());

  Fixture g;
  g.vault->text = "garbage";
  g.client.restore_session_cookies(1000);
  EXPECT_TRUE(g.client.cookies_snapshot().empty());
  // Text that cannot be parsed counts as no session and is not logged, unlike a store that fails
  // to read, which gives the warning below.
  EXPECT_TRUE(g.logs.empty());

  Fixture h;
  h.vault->fail_reads = true;
  h.client.restore_session_cookies(1000);
  EXPECT_EQ(h.logs, std::vector<std::string>{"WARN morvat_pos::http::client session vault (memory) could not be read: locked"});
}

}  // namespace
}  // namespace morvat
