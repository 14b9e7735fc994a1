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
// The activation record is kept in the slot in every case.
// Answers the ERROR line for the "morvat_pos::state" log when the open failed:
// "database could not be opened ({code}): {error}".
std::optional<std::string> open_device_store(const AppPaths& paths, StoreSlot& slot,
                                             ActivationRecord activation, int64_t now);

// Takes the store out of the slot (under the store lock) and closes it; health, activation
// and the recovery snapshot stay. Answers the WARN line for the "morvat_pos::state" log when
// the close failed: "database close failed ({code}): {error}".
std::optional<std::string> close_store(ShellCore& core);

}  // namespace morvat
