#pragma once
// Port: where the session cookie list lives between runs. The one adapter keeps it in the
// desktop's secret store (platform/secret_session_store.hpp); there is no plaintext fallback.
#include <optional>
#include <string>

#include "core/result.hpp"

namespace morvat {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // The stored text; nothing when no session is stored; an error text otherwise.
  virtual Result<std::optional<std::string>, std::string> load_session() = 0;
  // Creates or replaces the stored text.
  virtual Status<std::string> save_session(const std::string& text) = 0;
  // A missing entry counts as success.
  virtual Status<std::string> delete_session() = 0;
  // Used in messages.
  virtual std::string store_name() const = 0;
};

}  // namespace morvat
