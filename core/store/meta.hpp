#pragma once
// Meta values: a few JSON values under keys. The page owns the per-branch and per-device keys
// ("bootstrap:", "shift:" + branch id; "grant:", "locked:", "confirmed_carts:" + device id); the
// native side keeps "outbox:last_seq" (only grows) and "clock:high_water" (the highest time seen;
// raised by the opener, the enqueue and the claim, set by the back-end proxy to the server's time).
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

struct sqlite3;

namespace morvat {

class DeviceStore;

inline constexpr const char* kMetaLastSeq = "outbox:last_seq";
inline constexpr const char* kMetaClockHighWater = "clock:high_water";
inline constexpr int64_t kClockSkewToleranceMs = 600000;

// The page's keys only: META_KEY_NOT_ALLOWED, BRANCH_MISMATCH or DEVICE_MISMATCH otherwise.
Status<CoreError> check_meta_key(const DeviceStore& store, std::string_view key);
bool is_native_meta_key(std::string_view key);

Result<std::optional<Json>, CoreError> meta_get(sqlite3* db, std::string_view key);
// An upsert: one row per key.
Status<CoreError> meta_put(sqlite3* db, std::string_view key, const Json& value, int64_t updated_at);
// STORED_DATA_INVALID "meta {key} is not an integer" for any other stored value.
Result<std::optional<int64_t>, CoreError> read_meta_integer(sqlite3* db, std::string_view key);

// Raises "clock:high_water" to now; never lowers it.
Status<CoreError> raise_clock_high_water(sqlite3* db, int64_t now);
// Distrusted only when now lies more than 600,000 ms below the mark.
Result<bool, CoreError> is_clock_trusted(const DeviceStore& store, int64_t now);

}  // namespace morvat
