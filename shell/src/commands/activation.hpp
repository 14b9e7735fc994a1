#pragma once
// Pairing the terminal with a registered device of a branch (activation_set) and unpairing it
// (activation_clear). Neither ever abandons work the back end has not accepted yet, and
// neither touches a damaged activation.json.
#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// The guards, for callers that hold the store lock.
// ACTIVATION_DAMAGED with the health's detail while activation.json is damaged.
Status<IpcError> check_activation_intact(const StoreSlot& slot);
// OUTBOX_NOT_SETTLED while the current device's outbox holds "pending", "syncing" or
// "unknown" commands, counted in the open store or, when none is open, read-only in the
// activation's store file (a missing file counts as settled).
Status<IpcError> ensure_outbox_settled(const ShellCore& core, const StoreSlot& slot);
// Closes the open store (a close failure is logged and otherwise ignored) and drops the
// crash-recovery snapshot; the activation and the health stay.
void release_device_store(StoreSlot& slot);

}  // namespace morvat
