#pragma once
// The core of the ten store commands: selects a command by its exact name, reads its
// argument record (refusals are INVALID_INPUT "{command}: {reason}"), runs its body on the
// store's one connection and answers one JSON value or one CoreError. Keeps no state of its
// own. The caller holds the store lock for the whole call.
//
// store_outbox_enqueue_batch and store_outbox_claim run in one "BEGIN IMMEDIATE" transaction;
// the other eight issue one statement (or none), so every command takes full effect or none.
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace morvat {

class DeviceStore;

inline constexpr const char* kStoreCommandNames[] = {
    "store_meta_get",          "store_meta_set",     "store_orders_put",
    "store_orders_list",       "store_outbox_enqueue_batch", "store_outbox_claim",
    "store_outbox_get",        "store_outbox_list",  "store_outbox_counts",
    "store_outbox_update"};

// `now_ms` is the wall clock for the bodies that stamp their own writes (meta set, orders put)
// and for an enqueue whose arguments carry no "now".
Result<Json, CoreError> execute_store_command(DeviceStore& store, std::string_view command,
                                              Json args, int64_t now_ms);

}  // namespace morvat
