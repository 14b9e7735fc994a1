/*
 * Copies the SQLite store into a folder beside it and deletes the oldest copies beyond the limit.
 * backup_store picks an unused name from the time, the reason and the names already there, lets
 * SQLite write the copy, flushes it, and then lists the folder again to prune. Age is read from
 * file names and not from file times: parse_backup_name reads back what backup_store wrote, and
 * BackupOrder gives listing and pruning the same order. A change to the name format therefore has
 * to be made in the writer and the parser together.
 */
#include "core/store/backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/store/device_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/store/utf8.hpp"

namespace fs = std::filesystem;

namespace morvat {

namespace {

constexpr std::string_view kSuffix = ".sqlite3";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint64_t> parse_u64(std::string_view s) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 unsigned bits; twenty could
  // overflow the sum below.
  if (!all_digits(s) || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// Looks at the entry itself and not at a link's target, so a dangling symbolic link also counts as
// a name in use.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}


// Flushes a file, then its folder, so that a backup reported as written survives a power cut.
void sync_file_and_folder(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // Flushing the file covers its contents but not its entry in the folder, which needs a flush of
  // its own.
  int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Oldest-first order of backup names; names of another form first, then by file name.
struct BackupOrder {
  std::optional<BackupName> name;
  std::string file_name;

  // Times and counters compare as numbers, so counter 10 comes after 9 although "-10" sorts before
  // "-9" as text. The file name settles ties and orders the names that did not parse.
  bool operator<(const BackupOrder& o) const {
    if (name.has_value() != o.name.has_value()) return !name.has_value();
    if (name) {
      if (name->time != o.name->time) return name->time < o.name->time;
      if (name->counter != o.name->counter) return name->counter < o.name->counter;
      if (name->reason != o.name->reason) return name->reason < o.name->reason;
    }
    return file_name < o.file_name;
  }
};

}  // namespace

fs::path backups_folder_of(const fs::path& store_path) {
  fs::path parent = store_path.parent_path();
  // A bare file name has no parent; "." keeps the result relative to the working directory.
  if (parent.empty()) parent = ".";
  return parent / "backups";
}

std::string store_stem_of(const fs::path& store_path) {
  std::string stem = store_path.stem().string();
  return stem.empty() ? "db" : stem;
}

std::optional<BackupName> parse_backup_name(std::string_view name, std::string_view stem) {
  // This minimum length keeps the index and substr calls below in range: for the stem "db",
  // "db.sqlite3" has 10 characters where 11 are needed.
  if (name.size() < stem.size() + 1 + kSuffix.size()) return std::nullopt;
  if (name.substr(0, stem.size()) != stem || name[stem.size()] != '.') return std::nullopt;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  // What lies between stem and suffix: "db.0000000000001000.manual-2.sqlite3" leaves
  // "0000000000001000.manual-2", read as time 1000, reason "manual", counter 2.
  std::string_view rest = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - kSuffix.size());
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto time = parse_u64(rest.substr(0, dot));
  // Nineteen digits can still exceed the signed range, so this is checked before the cast.
  if (!time || *time > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  BackupName out;
  out.time = static_cast<int64_t>(*time);
  std::string_view reason = rest.substr(dot + 1);
  if (reason.empty()) return std::nullopt;
  const size_t dash = reason.rfind('-');
  // A dash counts as a separator just when digits follow and something stands before it;
  // "pre-update" and "-2" stay whole as reasons with counter 0.
  if (dash != std::string_view::npos && dash > 0) {
    if (auto n = parse_u64(reason.substr(dash + 1))) {
      out.counter = *n;
      reason = reason.substr(0, dash);
    }
  }
  out.reason = std::string(reason);
  return out;
}

Result<std::vector<fs::path>, CoreError> list_store_backups(const fs::path& folder,
                                                            std::string_view stem) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return std::vector<fs::path>{};
    return err(core_error_from_io(ec));
  }
  // The dot belongs to the prefix so that the stem "db" does not pick up files of a store called
  // "db2".
  const std::string prefix = std::string(stem) + ".";
  std::vector<std::pair<BackupOrder, fs::path>> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return err(core_error_from_io(ec));
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + kSuffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    // A name that does not parse is kept with an empty BackupName, so it is listed first and is
    // also the first to be pruned.
    found.push_back({BackupOrder{parse_backup_name(name, stem), name}, it->path()});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

Result<fs::path, CoreError> backup_store(DeviceStore& store, std::string_view reason, int64_t time) {
  const fs::path folder = backups_folder_of(store.path());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(core_error_from_io(ec));
  const std::string stem = store_stem_of(store.path());

  char stamp[32];
  // Zero padding to 16 digits makes names sort by time in a plain folder listing too; the buffer
  // holds any 64-bit number with its sign.
  std::snprintf(stamp, sizeof stamp, "%016lld", static_cast<long long>(time));
  const std::string base = stem + "." + stamp + "." + std::string(reason);
  // A name already used in this millisecond gets a counter above every counter used with it,
  // so that (time, counter) always follows the order of writing, also after pruning freed the
  // plain name or a lower counter.
  std::optional<uint64_t> highest;
  {
    MORVAT_TRY(existing, list_store_backups(folder, stem));
    for (const auto& p : existing) {
      auto parsed = parse_backup_name(p.filename().string(), stem);
      // The plain name parses as counter 0, so finding just that one gives 0 as the highest and 1
      // as the next counter.
      if (parsed && parsed->time == time && parsed->reason == reason &&
          (!highest || parsed->counter > *highest)) {
        highest = parsed->counter;
      }
    }
  }
  fs::path target = folder / (base + ".sqlite3");
  // With a highest counter the loop is entered even if the plain name is free: if just "-3" is
  // left, the next name is "-4". Without one, it is entered just when something unlisted holds the
  // plain name.
  for (uint64_t n = highest ? *highest + 1 : 1; highest || exists_no_follow(target); ++n) {
    target = folder / (base + "-" + std::to_string(n) + ".sqlite3");
    if (!exists_no_follow(target)) break;
  }
  const std::string target_text = target.string();
  // SQLite takes file names as UTF-8, so other bytes are refused before anything is written.
  if (!is_valid_utf8(target_text)) return err(CoreError::io_error("backup path is not valid UTF-8"));

  {
    // SQLite refuses VACUUM inside an open transaction and does not overwrite a target that has
    // content, so the unused name chosen above is required.
    MORVAT_TRY(st, sql::Statement::prepare(store.db(), "VACUUM INTO ?1"));
    MORVAT_CHECK(st.bind_text(1, target_text));
    if (auto r = st.run(); !r) {
      // A copy cut short (a full disk) must not be left behind looking like a backup.
      fs::remove(target, ec);
      return err(core_error_from_sqlite(r.error()));
    }
  }
  // Comes before pruning, so older copies are deleted after the flush of the new one.
  sync_file_and_folder(target);

  MORVAT_TRY(all, list_store_backups(folder, stem));
  if (all.size() > kBackupsKept) {
    // The new file is never a candidate; names dated after it count as dated at its time.
    std::vector<std::pair<BackupOrder, fs::path>> candidates;
    for (auto& p : all) {
      // The paths compare equal because the listing and the target both join the same folder with
      // a file name.
      if (p == target) continue;
      BackupOrder order{parse_backup_name(p.filename().string(), stem), p.filename().string()};
      // With a new backup at 1000, one dated 5000 is ranked as 1000, so one dated 900 is deleted
      // before it.
      if (order.name && order.name->time > time) order.name->time = time;
      candidates.push_back({std::move(order), std::move(p)});
    }
    // Sorted again because the lowered times can change the order that the listing gave.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The count includes the new file: six files give an excess of one, taken from the five
    // candidates.
    const size_t excess = all.size() - kBackupsKept;
    for (size_t i = 0; i < excess && i < candidates.size(); ++i) {
      // remove returns false without an error when the file is already gone, which counts as
      // pruned.
      if (!fs::remove(candidates[i].second, ec) && ec) return err(core_error_from_io(ec));
    }
  }
  return target;
}

}  // namespace morvat
