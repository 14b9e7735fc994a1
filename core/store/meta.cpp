/*
 * Stores JSON values under keys, decides which keys the page may use, and keeps the clock mark.
 * meta_get and meta_put do not check the key, so a key that comes from the page has to pass
 * check_meta_key first. Integer reads build on meta_get, and both clock functions build on the
 * integer read.
 */
#include "core/store/meta.hpp"

#include <array>
#include <limits>

#include "core/store/device_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"

namespace morvat {

namespace {
// Says which of the store's two ids has to follow the prefix.
enum class Owner { Branch, Device };
struct Prefix {
  std::string_view text;
  Owner owner;
};
// Tested in this order; the first prefix the key begins with decides.
constexpr std::array<Prefix, 5> kMetaKeyPrefixes = {{
    {"bootstrap:", Owner::Branch},
    {"shift:", Owner::Branch},
    {"grant:", Owner::Device},
    {"locked:", Owner::Device},
    // The carts this device confirmed lately, so that a cart whose removal from page storage a
    // crash lost is never offered again after the order was made.
    {"confirmed_carts:", Owner::Device},
}};
}  // namespace

// Neither key begins with a listed prefix, so check_meta_key refuses both.
bool is_native_meta_key(std::string_view key) {
  return key == kMetaLastSeq || key == kMetaClockHighWater;
}

Status<CoreError> check_meta_key(const DeviceStore& store, std::string_view key) {
  for (const auto& p : kMetaKeyPrefixes) {
    if (key.substr(0, p.text.size()) != p.text) continue;
    // Everything after the prefix must equal the id, so "shift:" with the branch id passes and the
    // same key with a further suffix is a BRANCH_MISMATCH.
    const std::string_view rest = key.substr(p.text.size());
    return p.owner == Owner::Branch ? check_branch_matches(store, rest)
                                    : check_device_matches(store, rest);
  }
  return err(CoreError::meta_key_not_allowed(key));
}

Result<std::optional<Json>, CoreError> meta_get(sqlite3* db, std::string_view key) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, "SELECT value FROM meta WHERE key = ?1"));
  MORVAT_CHECK(st.bind_text(1, key));
  MORVAT_TRY(has_row, st.step());
  if (!has_row) return std::optional<Json>{};
  MORVAT_TRY(text, st.text(0));
  // A statement left standing on a row keeps its read open in SQLite, so it is reset before the
  // JSON is parsed.
  st.reset();
  MORVAT_TRY(value, parse_stored_json(text));
  return std::optional<Json>(std::move(value));
}

Status<CoreError> meta_put(sqlite3* db, std::string_view key, const Json& value, int64_t updated_at) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(
                     db,
                     "INSERT INTO meta (key, value, updated_at) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value, "
                     "updated_at = excluded.updated_at"));
  MORVAT_CHECK(st.bind_text(1, key));
  MORVAT_CHECK(st.bind_text(2, dump_compact(value)));
  MORVAT_CHECK(st.bind_int(3, updated_at));
  MORVAT_CHECK(st.run());
  return Unit{};
}

Result<std::optional<int64_t>, CoreError> read_meta_integer(sqlite3* db, std::string_view key) {
  MORVAT_TRY(value, meta_get(db, key));
  if (!value) return std::optional<int64_t>{};
  // is_number_integer is also true for unsigned values, hence the second test. A parsed -5 takes
  // this branch and a parsed 5000 the next one, which refuses anything above the int64_t maximum.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return std::optional<int64_t>(value->get<int64_t>());
  }
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::optional<int64_t>(static_cast<int64_t>(value->get<uint64_t>()));
  }
  return err(CoreError::stored_data_invalid("meta " + std::string(key) + " is not an integer"));
}

Status<CoreError> raise_clock_high_water(sqlite3* db, int64_t now) {
  MORVAT_TRY(mark, read_meta_integer(db, kMetaClockHighWater));
  if (mark && now <= *mark) return Unit{};
  return meta_put(db, kMetaClockHighWater, Json(now), now);
}

Result<bool, CoreError> is_clock_trusted(const DeviceStore& store, int64_t now) {
  MORVAT_TRY(mark, read_meta_integer(store.db(), kMetaClockHighWater));
  // Without a mark there is nothing to compare with, so the clock counts as trusted.
  if (!mark) return true;
  // The lower bound is clamped because the subtraction could otherwise overflow. A mark of 1000000
  // gives a floor of 400000: a now of 400000 is still trusted and 399999 is not.
  const int64_t floor = *mark < std::numeric_limits<int64_t>::min() + kClockSkewToleranceMs
                            ? std::numeric_limits<int64_t>::min()
                            : *mark - kClockSkewToleranceMs;
  return now >= floor;
}

}  // namespace morvat
