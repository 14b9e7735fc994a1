#pragma once
// The one shared state that every command and background task works on.
//
// Lock rules (never broken):
//  - three locks guard ShellCore: the store lock, the settings lock and the pending-render lock;
//  - they are never nested: no code holds one while taking another; a body that needs the
//    settings and the store copies the settings first (current_settings), then locks the store;
//  - every piece of SQLite work holds the store lock for its whole run, so the single
//    connection is used by one thread at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/activation_record.hpp"
#include "core/print/render_registry.hpp"
#include "core/store/device_store.hpp"
#include "core/store/health.hpp"
#include "ports/clock.hpp"
#include "state/settings.hpp"

namespace morvat {

struct PrintRecovery;   // the crash-recovery snapshot of print jobs (print job store)
class ApiClient;        // the back-end client (back-end link)
class PrinterBackend;   // the printer backend (ports/printer_backend.hpp)
struct ShellHooks;      // what the host lends the commands (ports/hooks.hpp)
struct UpdateComponent; // the update component, with an update channel only (updates/updater.hpp)

// The app data folder and its subfolders. Fixed after start-up.
struct AppPaths {
  std::filesystem::path root;         // $XDG_DATA_HOME/com.morvat.pos
  std::filesystem::path data;         // root/data
  std::filesystem::path diagnostics;  // root/diagnostics
  std::filesystem::path logs;         // root/logs
};

// Built and checked at start-up; never changes.
struct RuntimeConfig {
  std::string api_origin;
  std::string web_origin;
  std::string version;
  struct Updater {
    std::string public_key;
    std::string endpoint;  // an https URL
  };
  std::optional<Updater> updater;
};

// Everything behind the store lock.
struct StoreSlot {
  std::unique_ptr<DeviceStore> store;           // none: every store body answers NOT_ACTIVATED
  std::optional<ActivationRecord> activation;   // as last loaded or set
  DatabaseHealth health = DatabaseHealth::not_activated();
  std::shared_ptr<PrintRecovery> recovery;      // handed out once by print_recovery_take
};

// A wake-up signal with one stored permit: notify() wakes one waiter or, with none waiting,
// stores the permit so that the next wait returns at once.
class WakeSignal {
 public:
  void notify() {
    {
      std::lock_guard lk(m_);
      permit_ = true;
    }
    cv_.notify_one();
  }
  // Waits until notified or until `timeout` passes; answers whether a permit was taken.
  template <typename Duration>
  bool wait_for(Duration timeout) {
    std::unique_lock lk(m_);
    bool got = cv_.wait_for(lk, timeout, [&] { return permit_; });
    if (got) permit_ = false;
    return got;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool permit_ = false;
};

// A value and the lock that guards it, held for the guard's lifetime.
template <typename T>
class Locked {
 public:
  Locked(std::unique_lock<std::mutex> lk, T& v) : lk_(std::move(lk)), v_(&v) {}
  T* operator->() const { return v_; }
  T& operator*() const { return *v_; }

 private:
  std::unique_lock<std::mutex> lk_;
  T* v_;
};

class ShellCore {
 public:
  ShellCore(AppPaths paths, RuntimeConfig config, Settings settings, bool printing_supported,
            std::shared_ptr<const Clock> clock)
      : paths(std::move(paths)), config(std::move(config)),
        printing_supported(printing_supported), clock(std::move(clock)),
        settings_(std::move(settings)) {}

  const AppPaths paths;
  const RuntimeConfig config;
  const bool printing_supported;
  // The one clock of the shell: every command body and loop reads "now" here.
  const std::shared_ptr<const Clock> clock;
  int64_t now_ms() const { return clock->now_ms(); }

  std::atomic<bool> busy{false};
  std::atomic<int64_t> last_backup_at{0};
  WakeSignal print_wake;

  // Takes the store lock. A transaction that a failed holder left open on the connection is
  // rolled back first, so every holder starts outside a transaction.
  Locked<StoreSlot> lock_store();

  // A copy of the settings taken under the settings lock; takes no other lock.
  Settings current_settings() const;
  // Replaces all six values; only the settings writer calls it, after settings.json is saved.
  void replace_settings(Settings s);

  // The one render the print worker may wait for, behind its own lock.
  PendingRenderSlot pending_render;

  // Held by the settings writer for a whole settings_set (file, memory, side effects), so two
  // calls never interleave. It is not one of the three state locks: it is taken before any of
  // them and never while one is held.
  std::mutex settings_writer_mutex;

 private:
  std::mutex store_mutex_;
  StoreSlot store_;
  mutable std::mutex settings_mutex_;
  Settings settings_;
};

// Handed to every command. Bodies that run on the blocking pool capture `core` only.
struct ShellState {
  std::shared_ptr<ShellCore> core;
  std::shared_ptr<ApiClient> api;
  std::shared_ptr<PrinterBackend> printer;
  std::shared_ptr<ShellHooks> hooks;
  std::shared_ptr<UpdateComponent> updater;  // none without an update channel
};

}  // namespace morvat
