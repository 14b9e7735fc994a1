#pragma once
// The runtime configuration derived from the built-in configuration texts.
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// The texts fixed when the program is built (CMake cache values MORVAT_API_ORIGIN,
// MORVAT_WEB_ORIGIN, MORVAT_UPDATE_ENDPOINT, MORVAT_UPDATE_KEY).
struct BuiltinConfig {
  std::string api_origin;
  std::string web_origin;
  std::string default_origin;  // replaces an origin that is empty after trimming
  std::string update_endpoint;
  std::string update_key;
};

// The built-in texts. A test build lets the environment replace the two origins
// (MORVAT_API_ORIGIN, MORVAT_WEB_ORIGIN) and the update channel (MORVAT_UPDATE_ENDPOINT,
// MORVAT_UPDATE_KEY); a release build has no such door.
BuiltinConfig builtin_config();

// Checks the texts in this order and stops at the first error: the update channel
// (INVALID_INPUT "updater endpoint must be an https URL"), the API origin, the web origin
// (API_ORIGIN_REJECTED through validate_origin). Origins are stored as validate_origin answers
// them; the channel exists only when both the key and the endpoint are non-empty after trimming.
Result<RuntimeConfig, IpcError> build_runtime_config(const BuiltinConfig& builtin,
                                                      std::string version);

// The program's own: the built-in texts and the running version.
Result<RuntimeConfig, IpcError> program_runtime_config();

// The version the build gives, "major.minor.patch".
const char* program_version();

// The version this program reports and updates from: the build's, except that a test build
// takes the text of test-version.txt beside its executable when there is one (a release build
// has no such door).
std::string running_version();

}  // namespace morvat
