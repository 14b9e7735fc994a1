#pragma once
// The application snapshot from which the page decides which screen to show.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/activation_record.hpp"
#include "core/json.hpp"
#include "core/store/health.hpp"
#include "state/settings.hpp"
#include "state/shell_state.hpp"

namespace morvat {

struct AppState {
  std::string version;
  std::string os;  // "linux"
  bool printing_supported = false;
  std::string api_origin;
  std::string web_origin;
  std::optional<ActivationRecord> activation;
  Settings settings;
  DatabaseHealth database;
  bool clock_trusted = true;
  bool updates_configured = false;
  std::optional<uint64_t> free_disk_bytes;
};

// Copies the settings (settings lock), then, under the store lock: the clock check of an open
// store (a failing check is false; no store is true), the configuration, the activation and the
// health, and the free bytes of the data folder's volume (null when the query fails).
AppState build_app_state(ShellCore& core, int64_t now);

// The bytes available to this user on the volume that holds `folder`; none when the query fails.
std::optional<uint64_t> free_disk_bytes(const std::filesystem::path& folder);

// {"status"[,"detail"]}: detail for every state but none and ok.
Json database_health_json(const DatabaseHealth& h);
Json app_state_json(const AppState& s);
// The snapshot as one compact JSON text, members in field order.
std::string write_app_state(const AppState& s);

}  // namespace morvat
