#include "state/shell_state.hpp"

namespace morvat {

Locked<StoreSlot> ShellCore::lock_store() {
  std::unique_lock lk(store_mutex_);
  if (store_.store && store_.store->db() && sqlite3_get_autocommit(store_.store->db()) == 0) {
    // A holder failed inside a transaction: nothing of it may survive.
    sqlite3_exec(store_.store->db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return Locked<StoreSlot>(std::move(lk), store_);
}

Settings ShellCore::current_settings() const {
  std::lock_guard lk(settings_mutex_);
  return settings_;
}

void ShellCore::replace_settings(Settings s) {
  std::lock_guard lk(settings_mutex_);
  settings_ = std::move(s);
}

}  // namespace morvat
