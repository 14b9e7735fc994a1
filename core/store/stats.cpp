/*
 * Collects figures about the open device store and about the other stores in its folder. The open
 * store is read through the connection the caller holds, while count_outbox_in_file opens another
 * file on a short-lived connection of its own. Looking at the other stores takes two stages:
 * list_device_store_files builds a sorted list from names and sizes alone, then the caller passes
 * one iterator to next_other_database again and again until it returns nothing. A store that
 * cannot be counted yields a report with an error code, so the walk goes on past it.
 */
#include "core/store/stats.hpp"

#include <algorithm>
#include <system_error>

#include "core/store/device_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

constexpr int kOtherStoreBusyMs = 5000;
constexpr std::string_view kStorePrefix = "pos-";
constexpr std::string_view kStoreSuffix = ".sqlite3";

// "pos-{uuid}.sqlite3": the UUID, or nothing for any other name.
std::optional<std::string_view> device_id_of_store_name(std::string_view name) {
  // Prefix and suffix take 4 + 8 = 12 bytes, so the subtraction below cannot wrap. "pos-.sqlite3"
  // passes with an empty id, which is left to the UUID check.
  if (name.size() < kStorePrefix.size() + kStoreSuffix.size()) return std::nullopt;
  if (!name.starts_with(kStorePrefix) || !name.ends_with(kStoreSuffix)) return std::nullopt;
  // For a 48-byte name this is 48 - 4 - 8 = 36 characters. The view points into the caller's name
  // and is valid only as long as that text is.
  std::string_view id = name.substr(kStorePrefix.size(),
                                    name.size() - kStorePrefix.size() - kStoreSuffix.size());
  if (!is_hyphenated_uuid(id)) return std::nullopt;
  return id;
}

Result<int64_t, CoreError> pragma_integer(sqlite3* db, const char* name) {
  MORVAT_TRY(st, sql::Statement::prepare(db, std::string("PRAGMA ") + name));
  MORVAT_TRY(has_row, st.step());
  if (!has_row) return err(core_error_from_sqlite(sql::own_error("the query returned no row")));
  MORVAT_TRY(v, st.int64(0));
  st.reset();
  return v;
}
}  // namespace

std::optional<int64_t> file_size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<int64_t>(size);
}

Result<StatusCounts, CoreError> count_print_jobs_by_status(sqlite3* db) {
  return count_by_status(db, "print_jobs");
}

Result<StoreCapacity, CoreError> read_store_capacity(const DeviceStore& store) {
  StoreCapacity c;
  MORVAT_TRY(page_size, pragma_integer(store.db(), "page_size"));
  MORVAT_TRY(page_count, pragma_integer(store.db(), "page_count"));
  MORVAT_TRY(freelist_count, pragma_integer(store.db(), "freelist_count"));
  c.page_size = page_size;
  c.page_count = page_count;
  c.freelist_count = freelist_count;
  c.db_bytes = file_size_of(store.path()).value_or(0);
  // The suffix is added to the text of the path, since the path operator / would look for "-wal"
  // inside a folder.
  c.wal_bytes = file_size_of(store.path().string() + "-wal").value_or(0);
  return c;
}

Result<StatusCounts, CoreError> count_outbox_in_file(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // The connection is closed on every path.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
  // SQLite usually hands back a handle even when opening fails, and the error is read from it, so
  // the owner above must exist before this return.
  if (rc != SQLITE_OK) return err(core_error_from_sqlite(sql::error_from(raw, rc)));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kOtherStoreBusyMs);
  return count_outbox_by_status(raw);
}

Result<std::vector<OtherDatabaseEntry>, CoreError> list_device_store_files(
    const std::filesystem::path& data_folder) {
  namespace fs = std::filesystem;
  std::vector<OtherDatabaseEntry> files;
  std::error_code ec;
  fs::directory_iterator it(data_folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return files;
  if (ec) return err(core_error_from_io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return err(core_error_from_io(ec));
    std::string name = it->path().filename().string();
    auto id = device_id_of_store_name(name);
    if (!id) continue;
    OtherDatabaseEntry entry;
    entry.device_id = std::string(*id);
    entry.bytes = file_size_of(it->path()).value_or(0);
    entry.wal_bytes = file_size_of(data_folder / (name + "-wal")).value_or(0);
    // Moved last, because id is a view into name and the "-wal" path is built from it.
    entry.file_name = std::move(name);
    files.push_back(std::move(entry));
  }
  // A failed increment sets the iterator to the end and so leaves the loop; without this second
  // test a partial list would pass as complete.
  if (ec) return err(core_error_from_io(ec));
  // Directory iteration has no defined order, so the sort makes the walk repeatable.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.file_name < b.file_name;
  });
  return files;
}

std::optional<OtherDatabaseReport> next_other_database(std::vector<OtherDatabaseEntry>::const_iterator& next,
                                                       std::vector<OtherDatabaseEntry>::const_iterator end,
                                                       const std::filesystem::path& data_folder,
                                                       const std::optional<std::string>& current_file_name) {
  while (next != end && current_file_name && next->file_name == *current_file_name) ++next;
  if (next == end) return std::nullopt;
  // Stepping on before the count means a file that fails is not visited again. The reference stays
  // valid as long as the caller leaves the vector unchanged.
  const OtherDatabaseEntry& entry = *next++;
  auto counts = count_outbox_in_file(data_folder / entry.file_name);
  OtherDatabaseReport report{entry, std::nullopt, std::string()};
  if (counts) {
    report.outbox = std::move(counts).value();
  } else {
    report.error_code = core_error_code(counts.error());
  }
  return report;
}

}  // namespace morvat
