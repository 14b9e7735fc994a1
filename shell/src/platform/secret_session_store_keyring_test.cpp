// The session store against a real secret service (scripts/with-keyring.sh runs this inside a
// private D-Bus session with an unlocked keyring).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "http/api_client.hpp"
#include "platform/secret_session_store.hpp"
#include "platform/system_clock.hpp"

namespace morvat {
namespace {

// Runs on the same keyring item as the other test here, so it begins with a delete and ends with
// the item gone.
TEST(SecretSessionStoreTest, SaveLoadReplaceDelete) {
  auto store = make_secret_session_store();
  EXPECT_EQ(store->store_name(), "os_credential_store");
  ASSERT_TRUE(store->delete_session());  // nothing stored: still success
  auto empty = store->load_session();
  // This tests that the lookup succeeded; the next line looks at the optional inside it.
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, std::nullopt);

  ASSERT_TRUE(store->save_session(R"([{"name":"a","value":"1","expires_at_ms":null}])"));
  // Same attributes, new value: the second save has to replace the first item, not add another.
  ASSERT_TRUE(store->save_session(R"([{"name":"a","value":"2","expires_at_ms":null}])"));
  EXPECT_EQ(*store->load_session(), R"([{"name":"a","value":"2","expires_at_ms":null}])");

  // One item, found by its two attributes.
  GError* error = nullptr;
  // The table is made without destroy functions, so it never frees the string literals put into
  // it.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "com.morvat.pos");
  g_hash_table_insert(attrs, (gpointer) "user", (gpointer) "api-session");
  // SECRET_SEARCH_ALL is needed for the count: without it the search returns at most one match and
  // a duplicate would go unnoticed.
  GList* items = secret_service_search_sync(nullptr, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(g_list_length(items), 1u);
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attrs);

  ASSERT_TRUE(store->delete_session());
  EXPECT_EQ(*store->load_session(), std::nullopt);
}

// A scripted sign-in answer; the next start of the program restores the cookie from the keyring.
class OneAnswer : public HttpTransport {
 public:
  std::vector<HttpHeader> headers;
  std::vector<HttpRequest> sent;
  // Answers every request with status 200 and the current headers, without a body, and keeps a
  // copy of the request for later checks.
  Status<TransportError> perform(const HttpRequest& r, ResponseSink& sink) override {
    sent.push_back(r);
    sink.on_head(ResponseHead{200, headers});
    return Unit{};
  }
};

// Two clients stand for two runs of the program. They share the transport but have separate store
// objects, so the cookie can reach the second one only through the keyring.
TEST(SecretSessionStoreTest, ASignInSurvivesARestartAndSignOutRemovesIt) {
  auto http = std::make_shared<OneAnswer>();
  http->headers = {{"Set-Cookie", "tovrel_session=abc; Max-Age=3600; HttpOnly; Secure"}};
  const ApiClientConfig config{"https://api.morvat.test", "https://pos.morvat.test", "0.3.2"};
  {
    ApiClient first(config, http, make_secret_session_store(), system_clock());
    first.restore_session_cookies(1000);
    ASSERT_TRUE(first.send(AcceptedRequest{ApiMethod::Post, "/v1/auth/login", "{}"}));
  }
  // The second client's answer sets no cookie, so the one checked below is the restored one.
  http->headers.clear();
  ApiClient second(config, http, make_secret_session_store(), system_clock());
  second.restore_session_cookies(1000);
  ASSERT_TRUE(second.send(AcceptedRequest{ApiMethod::Get, "/v1/cafes", {}}));
  // Only name and value go back to the server; Max-Age and the other attributes are not sent.
  EXPECT_EQ(http->sent.back().headers.back(), (HttpHeader{"Cookie", "tovrel_session=abc"}));

  ASSERT_TRUE(second.clear_session());
  // Read through a new store object, so the result comes from the keyring itself.
  EXPECT_EQ(*make_secret_session_store()->load_session(), std::nullopt);
}

}  // namespace
}  // namespace morvat
