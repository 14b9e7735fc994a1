/*
 * Names a device's store file, closes an open store with a reported result, and checks ids given
 * by callers against the ones the store was opened for. The ids are compared exactly, although the
 * file name uses the lowered device id.
 */
#include "core/store/device_store.hpp"

#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

Result<std::filesystem::path, CoreError> device_store_path(const std::filesystem::path& data,
                                                           std::string_view device_id) {
  if (!is_hyphenated_uuid(device_id)) {
    return err(CoreError::invalid_input("device_id must be a hyphenated UUID"));
  }
  return data / ("pos-" + lowercase_ascii_text(device_id) + ".sqlite3");
}

Status<CoreError> close_device_store(std::unique_ptr<DeviceStore> store) {
  if (!store) return Unit{};
  // Taking the handle out leaves the store's destructor nothing to close a second time.
  sqlite3* db = store->release();
  if (!db) return Unit{};
  sql::forget_cached_statements(db);
  while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr)) sqlite3_finalize(s);
  const int rc = sqlite3_close(db);
  if (rc != SQLITE_OK) {
    // The error is read before the handle is given up, since it may not be used after
    // sqlite3_close_v2.
    auto e = sql::error_from(db, rc);
    sqlite3_close_v2(db);
    return err(core_error_from_sqlite(e));
  }
  return Unit{};
}

Status<CoreError> check_branch_matches(const DeviceStore& store, std::string_view branch_id) {
  if (branch_id != store.branch_id()) return err(CoreError::branch_mismatch(branch_id));
  return Unit{};
}

Status<CoreError> check_device_matches(const DeviceStore& store, std::string_view device_id) {
  if (device_id != store.device_id()) return err(CoreError::device_mismatch(device_id));
  return Unit{};
}

}  // namespace morvat
