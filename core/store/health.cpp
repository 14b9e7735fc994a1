/*
 * Turns a health value into text in two forms: a lower-case status word, and a debug form that
 * adds the detail, quoted and escaped. Each form has its own switch over the kinds, so a new kind
 * needs a line in both. The returns after the switches serve only values outside the enum.
 */
#include "core/store/health.hpp"

#include <cstdio>

namespace morvat {

namespace {
const char* kind_name(DatabaseHealth::Kind k) {
  switch (k) {
    case DatabaseHealth::Kind::NotActivated: return "NotActivated";
    case DatabaseHealth::Kind::Ok: return "Ok";
    case DatabaseHealth::Kind::Corrupt: return "Corrupt";
    case DatabaseHealth::Kind::MigrationFailed: return "MigrationFailed";
    case DatabaseHealth::Kind::SchemaTooNew: return "SchemaTooNew";
    case DatabaseHealth::Kind::Unavailable: return "Unavailable";
    case DatabaseHealth::Kind::ActivationDamaged: return "ActivationDamaged";
  }
  return "?";
}

// Works byte by byte. The unsigned type matters: as negative chars, the bytes of non-ASCII UTF-8
// text would fall below 0x20 and be escaped, whereas here they pass through unchanged.
std::string quote_escaped(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}
}  // namespace

const char* database_health_status(DatabaseHealth::Kind k) {
  switch (k) {
    case DatabaseHealth::Kind::NotActivated: return "none";
    case DatabaseHealth::Kind::Ok: return "ok";
    case DatabaseHealth::Kind::Corrupt: return "corrupt";
    case DatabaseHealth::Kind::MigrationFailed: return "migration_failed";
    case DatabaseHealth::Kind::SchemaTooNew: return "schema_too_new";
    case DatabaseHealth::Kind::Unavailable: return "unavailable";
    case DatabaseHealth::Kind::ActivationDamaged: return "activation_damaged";
  }
  return "unavailable";
}

std::string database_health_debug(const DatabaseHealth& h) {
  // These two kinds print the name alone, even if a detail was set.
  if (h.kind == DatabaseHealth::Kind::NotActivated || h.kind == DatabaseHealth::Kind::Ok) {
    return kind_name(h.kind);
  }
  return std::string(kind_name(h.kind)) + " { detail: " + quote_escaped(h.detail) + " }";
}

}  // namespace morvat
