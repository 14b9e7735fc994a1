/*
 * Writes backups of the store on request and, from a background thread, once a day. Each round
 * calls backup_if_due, which compares the time with the latest known backup and goes through
 * write_backup when one is due. The store is used under the core's store lock, while the loop's
 * own mutex guards the round counter and the sleep.
 */
#include "maintenance.hpp"

#include <sys/stat.h>

#include <limits>

#include "core/log.hpp"
#include "core/store/backup.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {

IpcError not_activated() { return new_ipc_error(codes::kNotActivated, messages::kNotActivated); }

// The modification time in milliseconds since 1970; none when unreadable or before 1970.
std::optional<int64_t> modified_ms(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  // Fractions are dropped: 5 s and 7,900,000 ns give 5007 ms.
  const int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  if (ms < 0) return std::nullopt;
  return ms;
}

// The limits are tested before subtracting, because signed overflow is undefined; the largest
// value minus -1 stays the largest value.
int64_t saturating_sub(int64_t a, int64_t b) {
  if (b < 0 && a > std::numeric_limits<int64_t>::max() + b) return std::numeric_limits<int64_t>::max();
  if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) return std::numeric_limits<int64_t>::min();
  return a - b;
}

}  // namespace

Result<std::filesystem::path, IpcError> write_backup(ShellCore& core, int64_t time) {
  std::filesystem::path written;
  {
    auto slot = core.lock_store();
    if (!slot->store) return err(not_activated());
    auto r = backup_store(*slot->store, "manual", time);
    if (!r) return err(ipc_error_from_core(std::move(r).error()));
    written = std::move(r).value();
  }
  // Reached only after success, so a failed backup does not postpone the next attempt.
  core.last_backup_at.store(time);
  log_info(log_targets::kActivation, "database backup written: " + written.string());
  return written;
}

Result<bool, IpcError> backup_if_due(ShellCore& core, int64_t now) {
  std::vector<std::filesystem::path> files;
  {
    auto slot = core.lock_store();
    if (!slot->store) return err(not_activated());
    const auto& path = slot->store->path();
    auto listed = list_store_backups(backups_folder_of(path), store_stem_of(path));
    if (!listed) return err(ipc_error_from_core(std::move(listed).error()));
    files = std::move(listed).value();
  }
  // With no backup file and none written in this run, the last time stays 0 and a backup is due at
  // once.
  int64_t newest = 0;
  for (const auto& f : files) newest = std::max(newest, modified_ms(f).value_or(0));
  const int64_t last = std::max(core.last_backup_at.load(), newest);
  // A last backup dated after `now` gives a negative difference, so nothing is written.
  if (saturating_sub(now, last) < kDailyBackupAfterMs) return false;
  auto written = write_backup(core, now);
  if (!written) return err(std::move(written).error());
  return true;
}

MaintenanceLoop::MaintenanceLoop(std::shared_ptr<ShellCore> core, Options options)
    : core_(std::move(core)), options_(std::move(options)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

MaintenanceLoop::~MaintenanceLoop() {
  thread_.request_stop();
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool MaintenanceLoop::run_round() {
  if (core_->busy.load()) return false;
  // An exception leaving the thread's function would terminate the program, so it is logged here
  // instead.
  try {
    auto r = backup_if_due(*core_, core_->now_ms());
    if (r) return r.value();
    if (r.error().code != codes::kNotActivated) {
      log_error(log_targets::kMaintenance, "daily backup failed: " + format_ipc_error(r.error()));
    }
  } catch (const std::exception& e) {
    log_error(log_targets::kMaintenance,
              "daily backup failed: " + format_ipc_error(background_task_failed(e.what())));
  }
  return false;
}

uint64_t MaintenanceLoop::rounds() const {
  std::lock_guard lk(m_);
  return rounds_;
}

void MaintenanceLoop::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Runs without m_, so rounds() does not wait for a backup to finish.
    run_round();
    std::unique_lock lk(m_);
    ++rounds_;
    cv_.notify_all();
    // Sleeps one period; a stop request ends the wait at once.
    cv_.wait_for(lk, stop, options_.period, [] { return false; });
  }
}

}  // namespace morvat
