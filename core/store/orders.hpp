#pragma once
// Order documents the POS keeps offline: stored as given, under their id and branch. An id
// stays with the branch it was first stored under.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace morvat {

class DeviceStore;

// The member's text; INVALID_INPUT "order.{name} must be a string" otherwise.
Result<std::string, CoreError> read_order_field(const Json& order, std::string_view name);
Status<CoreError> orders_put(DeviceStore& store, const Json& order, int64_t updated_at);
// The branch's documents in byte order of their ids.
Result<Json, CoreError> orders_list(DeviceStore& store, std::string_view branch_id);

}  // namespace morvat
