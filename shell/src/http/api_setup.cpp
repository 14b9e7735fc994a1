/*
 * Builds the transport, falls back to the secret store when the caller passed no session, and
 * joins both into a client whose saved cookies are loaded before anyone can send with it.
 */
#include "http/api_setup.hpp"

#include <cstdlib>

#include "core/clock.hpp"
#include "http/curl_transport.hpp"
#include "platform/secret_session_store.hpp"

namespace morvat {

Result<std::shared_ptr<ApiClient>, IpcError> setup_api_client(const RuntimeConfig& config, ApiLogSink log,
                                                              std::shared_ptr<SessionStore> session) {
  CurlTransportOptions options;
#ifdef MORVAT_TEST_BUILD
  // A variable that is set but empty counts as absent.
  if (const char* ca = std::getenv("MORVAT_TEST_CA_FILE"); ca && *ca) options.extra_ca_file = ca;
#endif
  auto transport = make_curl_transport(std::move(options));
  // Returning here leaves the session store untouched.
  if (!transport) return err(new_ipc_error(codes::kInternal, "HTTP client: " + transport.error()));
  if (!session) session = make_secret_session_store();
  auto client = std::make_shared<ApiClient>(
      ApiClientConfig{config.api_origin, config.web_origin, config.version}, std::move(transport).value(),
      std::move(session), std::move(log));
  client->restore_session_cookies(static_cast<int64_t>(unix_time_ms()));
  return client;
}

}  // namespace morvat
