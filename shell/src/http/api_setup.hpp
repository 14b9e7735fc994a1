#pragma once
// The back-end client as the start-up builds it (the desktop program's setup step and the
// command-line host call this once, after the app folders exist and before any command runs).
#include <memory>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "http/api_client.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// The libcurl transport (connect time-out 20 s, an exchange that receives nothing for 60 s
// ends as timed out, 1 MiB answers, no redirects, certificates verified), the session in the
// secret store, and the cookie jar restored from it. A test build also trusts the CA file
// named by MORVAT_TEST_CA_FILE; a release build has no such door.
// INTERNAL "HTTP client: {e}" when the transport cannot be built.
Result<std::shared_ptr<ApiClient>, IpcError> setup_api_client(const RuntimeConfig& config,
                                                              ApiLogSink log = {},
                                                              std::shared_ptr<SessionStore> session = nullptr);

}  // namespace morvat
