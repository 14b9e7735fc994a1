#pragma once
// Opening and closing the device store inside the store slot.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/activation_record.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// The caller holds the store lock for the whole call. Drops any open store and recovery
// snapshot first, then opens the activation's store; on success the slot holds the store, the
// snapshot and health Ok; on failure no store, no snapshot and the health the error gives.
// The activation record is kept in the slot in every case. A failure is logged at ERROR,
// target "morvat_pos::state": "database could not be opened ({code}): {error}".
void open_device_store(const AppPaths& paths, StoreSlot& slot,
                                             ActivationRecord activation, int64_t now);

// Takes the store out of the slot (under the store lock) and closes it; health, activation
// and the recovery snapshot stay. A failed close is logged at WARN, target "morvat_pos::state":
// "database close failed ({code}): {error}".
void close_store(ShellCore& core);

}  // namespace morvat
