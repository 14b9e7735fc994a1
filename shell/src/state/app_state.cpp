/*
 * Gathers the shell's settings, store state, configuration and disk space into one snapshot and
 * turns it into JSON text. build_app_state fills the struct from ShellCore, and write_app_state
 * serializes it through app_state_json. The JSON step reads only the struct, so it needs no lock.
 */
#include "state/app_state.hpp"

#include <filesystem>
#include <system_error>

#include "core/activation.hpp"
#include "core/store/meta.hpp"
#include "state/settings_json.hpp"

namespace morvat {

namespace {

// A failing check counts as an untrusted clock; its error is dropped.
bool store_clock_trusted(const DeviceStore& store, int64_t now) {
  auto trusted = is_clock_trusted(store, now);
  return trusted.ok() && *trusted;
}

}  // namespace

std::optional<uint64_t> free_disk_bytes(const std::filesystem::path& folder) {
  std::error_code ec;
  auto info = std::filesystem::space(folder, ec);
  // An unknown size is reported as -1 cast to unsigned, which would otherwise appear as an
  // enormous amount of free space.
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<uint64_t>(info.available);
}

AppState build_app_state(ShellCore& core, int64_t now) {
  AppState s;
  // Read before the store lock is taken, so the settings can be slightly older than the store's
  // fields.
  s.settings = core.current_settings();
  // slot lives until the return, so the store check, activation and health belong to the same
  // locked period.
  auto slot = core.lock_store();
  s.clock_trusted = slot->store ? store_clock_trusted(*slot->store, now) : true;
  s.version = core.config.version;
  s.api_origin = core.config.api_origin;
  s.web_origin = core.config.web_origin;
  s.printing_supported = core.printing_supported;
  s.activation = slot->activation;
  s.database = slot->health;
  s.updates_configured = core.config.updater.has_value();
  s.free_disk_bytes = free_disk_bytes(core.paths.data);
  s.os = "linux";
  return s;
}

Json database_health_json(const DatabaseHealth& h) {
  Json j = Json::object();
  j["status"] = database_health_status(h.kind);
  // The detail key is left out for these two kinds, not written as null.
  if (h.kind != DatabaseHealth::Kind::NotActivated && h.kind != DatabaseHealth::Kind::Ok) {
    j["detail"] = h.detail;
  }
  return j;
}

Json app_state_json(const AppState& s) {
  Json j = Json::object();
  j["version"] = s.version;
  j["os"] = s.os;
  j["printing_supported"] = s.printing_supported;
  j["api_origin"] = s.api_origin;
  j["web_origin"] = s.web_origin;
  // A missing activation is written as null, so the key is present in every snapshot;
  // free_disk_bytes follows the same rule.
  j["activation"] = s.activation ? activation_json(*s.activation) : Json(nullptr);
  j["settings"] = device_settings_json(s.settings);
  j["database"] = database_health_json(s.database);
  j["clock_trusted"] = s.clock_trusted;
  j["updates_configured"] = s.updates_configured;
  j["free_disk_bytes"] = s.free_disk_bytes ? Json(*s.free_disk_bytes) : Json(nullptr);
  return j;
}

std::string write_app_state(const AppState& s) { return dump_compact(app_state_json(s)); }

}  // namespace morvat
