#pragma once
// Read-only figures of the device store for diagnostics: counts by status, the file's size,
// and what the other device stores of the data folder hold. Nothing here writes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/rows.hpp"

struct sqlite3;

namespace morvat {

class DeviceStore;

struct StoreCapacity {
  int64_t page_size = 0;
  int64_t page_count = 0;
  int64_t freelist_count = 0;
  int64_t db_bytes = 0;   // 0 when the file's size cannot be read
  int64_t wal_bytes = 0;  // 0 without a write-ahead log file
};

// One device store file of the data folder.
struct OtherDatabaseEntry {
  std::string file_name;  // as the listing gives it: "pos-{uuid}.sqlite3", 48 bytes
  std::string device_id;  // the 36 characters of the UUID, in the letter case of the name
  int64_t bytes = 0;      // the file's size; 0 when it cannot be read
  int64_t wal_bytes = 0;  // the size of "{file_name}-wal"; 0 when there is none
};

struct OtherDatabaseReport {
  OtherDatabaseEntry entry;
  std::optional<StatusCounts> outbox;  // none when counting failed
  std::string error_code;              // the failure's code text when counting failed
};

Result<StatusCounts, CoreError> count_print_jobs_by_status(sqlite3* db);
Result<StoreCapacity, CoreError> read_store_capacity(const DeviceStore& store);
// Opens the file read-only (never creating, migrating or changing it) and counts its outbox.
// A file another connection holds busy is waited for up to 5 s.
Result<StatusCounts, CoreError> count_outbox_in_file(const std::filesystem::path& path);

// The device store files of the data folder: every entry whose name is "pos-", a hyphenated
// UUID (either letter case) and ".sqlite3", compared byte for byte (so an upper-case prefix or
// extension is not one), whatever kind of entry it is; sorted by name in byte order. A folder
// that does not exist lists nothing; any other failure to list it is IO_ERROR.
Result<std::vector<OtherDatabaseEntry>, CoreError> list_device_store_files(
    const std::filesystem::path& data_folder);

// Walks `entries` from `next`, skipping the current store's own file; nothing at the end.
std::optional<OtherDatabaseReport> next_other_database(std::vector<OtherDatabaseEntry>::const_iterator& next,
                                                       std::vector<OtherDatabaseEntry>::const_iterator end,
                                                       const std::filesystem::path& data_folder,
                                                       const std::optional<std::string>& current_file_name);

// The size of a file, or none when its metadata cannot be read.
std::optional<int64_t> file_size_of(const std::filesystem::path& path);

}  // namespace morvat
