#pragma once
// Building the shared state at start-up from the app folder. It never fails: every problem
// ends in defaults, a log line, or a store health that the page reads through app_state.
#include <cstdint>
#include <functional>
#include <memory>

#include "state/shell_state.hpp"

namespace morvat {

// Opens the device store for an activated device, leaving the outcome (store, health,
// recovery snapshot) in the slot and keeping the activation record there whatever happens.
// Called with the store lock held.
using StoreOpener =
    std::function<void(const AppPaths&, StoreSlot&, const ActivationRecord&, int64_t now)>;

// The device store's opener (open_device_store), its failure logged at error level under
// "morvat_pos::state".
void open_store_at_start(const AppPaths& paths, StoreSlot& slot, const ActivationRecord& record,
                         int64_t now);

// 1. settings.json: missing: defaults; unreadable: defaults and an error line; damaged: the
//    file is moved to "settings.json.corrupt-{now}" (then "-1", "-2", … when taken), a warning
//    names the new path, defaults are used;
// 2. activation.json: missing: not activated; unreadable or damaged: an error line and the
//    health ActivationDamaged "activation.json: {error}", the file untouched; valid: the store
//    opener runs under the store lock.
// "Now" (for the names above and the store's opening) is read once from `clock`, which the
// built core keeps.
std::shared_ptr<ShellCore> load_state(AppPaths paths, RuntimeConfig config,
                                      bool printing_supported, std::shared_ptr<const Clock> clock,
                                      const StoreOpener& open_store = open_store_at_start);

// Step 1 alone: the settings to start with.
Settings load_settings(const AppPaths& paths, int64_t now);

}  // namespace morvat
