#pragma once
// The open device store: its one SQLite connection, the file's path and the identity it was
// opened for. Exactly one exists per process; whoever uses the connection holds the store lock.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace morvat {

class DeviceStore {
 public:
  DeviceStore(sqlite3* db, std::filesystem::path path, std::string branch_id, std::string device_id)
      : db_(db), path_(std::move(path)), branch_id_(std::move(branch_id)),
        device_id_(std::move(device_id)) {}
  ~DeviceStore() {
    if (db_) {
      sql::forget_cached_statements(db_);
      sqlite3_close_v2(db_);
    }
  }
  DeviceStore(const DeviceStore&) = delete;
  DeviceStore& operator=(const DeviceStore&) = delete;

  sqlite3* db() const { return db_; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& branch_id() const { return branch_id_; }
  const std::string& device_id() const { return device_id_; }

  // Hands the connection to the caller (for a close that reports its result).
  sqlite3* release() {
    sqlite3* d = db_;
    db_ = nullptr;
    return d;
  }

 private:
  sqlite3* db_;
  std::filesystem::path path_;
  std::string branch_id_;
  std::string device_id_;
};

// "pos-" + the device id with ASCII capitals lowered + ".sqlite3" in the data folder;
// INVALID_INPUT "device_id must be a hyphenated UUID" otherwise. Touches no file.
Result<std::filesystem::path, CoreError> device_store_path(const std::filesystem::path& data,
                                                           std::string_view device_id);

// Finalises any statement left on the connection and closes it; a failing close is the
// converted database error (the connection is then closed as soon as SQLite can).
Status<CoreError> close_device_store(std::unique_ptr<DeviceStore> store);

// Byte-for-byte comparisons with the identity the store was opened for.
// BRANCH_MISMATCH / DEVICE_MISMATCH carrying the id as given.
Status<CoreError> check_branch_matches(const DeviceStore& store, std::string_view branch_id);
Status<CoreError> check_device_matches(const DeviceStore& store, std::string_view device_id);

}  // namespace morvat
