/*
 * Moves a store into and out of the shared slot and turns failures into log text. Opening expects
 * the slot to be locked already and records the outcome as health; closing takes the lock itself.
 * Neither writes the log line, which is left to the caller.
 */
#include "state/store_open.hpp"

#include "core/store/open_store.hpp"
#include "core/store/print_jobs.hpp"

namespace morvat {

std::optional<std::string> open_device_store(const AppPaths& paths, StoreSlot& slot,
                                             ActivationRecord activation, int64_t now) {
  // A failure below must never leave the old store in place.
  slot.store.reset();
  slot.recovery.reset();
  std::optional<std::string> log_line;
  auto opened = open_store_file(paths.data, activation.branch_id, activation.device_id, now);
  if (opened) {
    slot.store = std::move(opened->store);
    slot.recovery = std::make_shared<PrintRecovery>(std::move(opened->recovery));
    slot.health = DatabaseHealth::ok();
  } else {
    const CoreError& e = opened.error();
    log_line = std::string("database could not be opened (") + core_error_code(e) + "): " + e.message();
    slot.health = health_from_open_error(e);
  }
  // Moved last, because the open above still reads branch_id and device_id from it.
  slot.activation = std::move(activation);
  return log_line;
}

std::optional<std::string> close_store(ShellCore& core) {
  auto slot = core.lock_store();
  // A slot without a store, as after a failed open, counts as closed and gives no log line.
  if (!slot->store) return std::nullopt;
  auto closed = close_device_store(std::move(slot->store));
  if (closed) return std::nullopt;
  return std::string("database close failed (") + core_error_code(closed.error()) + "): " +
         closed.error().message();
}

}  // namespace morvat
