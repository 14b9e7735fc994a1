#pragma once
// Consistent copies of the device store ("VACUUM INTO"), named
// "{stem}.{time:016}.{reason}.sqlite3" (or "...{reason}-{n}.sqlite3" when taken), kept in the
// "backups" folder beside the store; the newest five of each store are kept.
//
// Pruning never deletes the file just written, and orders the others by the time in their
// name and then by their counter as a number. A name dated after the new backup's time (the
// clock was once ahead) counts as no newer than the new backup, so a clock that went back can
// never make every new backup delete itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

class DeviceStore;

inline constexpr size_t kBackupsKept = 5;

// The store path's parent (or ".") joined with "backups".
std::filesystem::path backups_folder_of(const std::filesystem::path& store_path);
// The store file's name without its extension; "db" when it has none.
std::string store_stem_of(const std::filesystem::path& store_path);

// What a backup name says: its time, its reason and its counter (0 without one).
struct BackupName {
  int64_t time = 0;
  std::string reason;
  uint64_t counter = 0;
};
// Parses "{stem}.{digits}.{reason}[-{n}].sqlite3"; nothing when the name has another form.
std::optional<BackupName> parse_backup_name(std::string_view file_name, std::string_view stem);

// The store's backups, oldest first: ordered by (time, counter as a number, reason) from the
// names; names of another form sort first. A missing folder gives an empty list.
Result<std::vector<std::filesystem::path>, CoreError> list_store_backups(
    const std::filesystem::path& folder, std::string_view stem);

// Writes a new backup and prunes to five; answers the new path. The caller holds the store
// lock. A failed prune answers IO_ERROR while the new backup stays written.
Result<std::filesystem::path, CoreError> backup_store(DeviceStore& store, std::string_view reason,
                                                      int64_t time);

}  // namespace morvat
