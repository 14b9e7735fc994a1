#pragma once
// The state of the device store as the page sees it.
#include <string>

namespace morvat {

struct DatabaseHealth {
  enum class Kind {
    NotActivated = 0,
    Ok,
    Corrupt,
    MigrationFailed,
    SchemaTooNew,
    Unavailable,
    ActivationDamaged,
  };
  Kind kind = Kind::NotActivated;
  std::string detail;  // empty for NotActivated and Ok

  static DatabaseHealth not_activated() { return {Kind::NotActivated, {}}; }
  static DatabaseHealth ok() { return {Kind::Ok, {}}; }
  static DatabaseHealth with(Kind k, std::string detail) { return {k, std::move(detail)}; }

  bool operator==(const DatabaseHealth&) const = default;
};

// "none", "ok", "corrupt", "migration_failed", "schema_too_new", "unavailable",
// "activation_damaged".
const char* database_health_status(DatabaseHealth::Kind k);
// NotActivated, Ok, or Name { detail: "…" } with the detail quoted and escaped.
std::string database_health_debug(const DatabaseHealth& h);

}  // namespace morvat
