#pragma once
// The device store's schema and its forward-only migration runner.
//
// Rules: a released migration is never edited; every schema change is a new entry with the
// next version. A file whose recorded version is above the newest known one is refused
// untouched. All pending migrations apply in one transaction, or none does.
#include <cstdint>
#include <span>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"

struct sqlite3;

namespace morvat {

class DeviceStore;

struct Migration {
  uint32_t version;
  const char* name;
  const char* script;  // one or more statements
};

// The built-in list, versions 1..N in order.
std::span<const Migration> builtin_migrations();
inline constexpr uint32_t kNewestSchemaVersion = 3;

// 0 when schema_migrations is missing or empty.
Result<uint32_t, CoreError> read_schema_version(sqlite3* db);

// Brings the store to the newest version; `now` becomes applied_at and the time of the
// pre-migration backup. A file that already holds any schema object is backed up first.
Status<CoreError> run_migrations(DeviceStore& store, int64_t now);
// The same with an explicit list (the built-in one is checked the same way).
Status<CoreError> run_migrations(DeviceStore& store, int64_t now,
                                 std::span<const Migration> migrations);

}  // namespace morvat
