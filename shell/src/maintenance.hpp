#pragma once
// Backups through one road (write_backup) and the maintenance loop that writes a daily one.
//
// The loop runs a round at once and then every period (900 s) until stopped: a round does
// nothing while the page is busy sending orders or payments; otherwise it writes a "manual"
// backup when at least 24 hours have passed since the later of the last backup of this run
// and the newest backup file's modification time. No open store is not an error to it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

class ShellCore;

inline constexpr int64_t kDailyBackupAfterMs = 86'400'000;  // due when more than 86,399,999 ms passed

// Takes the store lock, writes a "manual" backup at `time` and prunes; sets last_backup_at.
// NOT_ACTIVATED without an open store. The INFO line "database backup written: {path}"
// (target "morvat_pos::state::activation") is logged.
Result<std::filesystem::path, IpcError> write_backup(ShellCore& core, int64_t time);

// Whether a daily backup was written at `now`.
Result<bool, IpcError> backup_if_due(ShellCore& core, int64_t now);

class MaintenanceLoop {
 public:
  struct Options {
    std::chrono::milliseconds period = std::chrono::seconds(900);
  };

  // Starts the thread; the first round runs at once. "Now" is the core's clock.
  MaintenanceLoop(std::shared_ptr<ShellCore> core, Options options);
  // Stops the thread and waits for it; a round in progress ends first.
  ~MaintenanceLoop();
  MaintenanceLoop(const MaintenanceLoop&) = delete;
  MaintenanceLoop& operator=(const MaintenanceLoop&) = delete;

  // One round as the thread runs it; answers whether a backup was written.
  bool run_round();
  // Rounds completed so far.
  uint64_t rounds() const;

 private:
  void run(std::stop_token stop);

  std::shared_ptr<ShellCore> core_;
  Options options_;
  mutable std::mutex m_;
  std::condition_variable_any cv_;
  uint64_t rounds_ = 0;  // guarded by m_
  std::jthread thread_;  // last: started after everything it uses exists
};

}  // namespace morvat
