#pragma once
// Opening the device store file: create it when missing, prove it sound, set the connection
// up, migrate it, raise the clock mark and repair what a crash left in the print queue, all
// before any command can reach the file. A damaged file is never deleted, moved or recreated.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "core/store/device_store.hpp"
#include "core/store/health.hpp"
#include "core/store/print_jobs.hpp"

namespace morvat {

inline constexpr int kStoreBusyTimeoutMs = 5000;
// Pages in the write-ahead log before a commit copies them back into the file. The copy and
// the file's fsync cost the committing command 10 to 50 fsyncs; at SQLite's default of 1000
// pages (about 120 commits of the till) that landed on one claim in fifty. At 10000 pages
// (a log of up to about 40 MB) it lands on about one command in 1200, and the pages written
// again and again in between (meta, index roots) are copied once.
inline constexpr int kStoreWalCheckpointPages = 10000;

struct OpenedStore {
  std::unique_ptr<DeviceStore> store;
  PrintRecovery recovery;
};

// The opening steps in order: identifiers, path, open (no SQLite mutex: the store lock is the
// only way in; extended result codes), busy timeout 5000 ms, quick_check, WAL, synchronous
// FULL, foreign keys, the checkpoint threshold, migrations, clock mark, print-queue recovery
// in one transaction.
Result<OpenedStore, CoreError> open_store_file(const std::filesystem::path& data_folder,
                                               const std::string& branch_id,
                                               const std::string& device_id, int64_t now);

// The health that a failed open leaves: Corrupt, MigrationFailed, SchemaTooNew or
// Unavailable, with the error's display text as its detail.
DatabaseHealth health_from_open_error(const CoreError& e);

}  // namespace morvat
