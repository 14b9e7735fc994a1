#pragma once
// The session text in the desktop's secret store (Secret Service over D-Bus, through
// libsecret): one item with the attributes service=com.morvat.pos and user=api-session.
// There is no plaintext fallback: when no secret service answers, every operation fails.
#include <memory>

#include "ports/session_store.hpp"

namespace morvat {

inline constexpr const char* kSessionService = "com.morvat.pos";
inline constexpr const char* kSessionUser = "api-session";

// store_name() is "os_credential_store".
std::shared_ptr<SessionStore> make_secret_session_store();

}  // namespace morvat
