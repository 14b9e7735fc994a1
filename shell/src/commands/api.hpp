#pragma once
// The back-end proxy's commands: api_request (the page's one way to the back end) and
// session_clear (sign-out).
#include <cstdint>
#include <optional>

#include "state/shell_state.hpp"

namespace morvat {

// The clock anchor of one answer: under the store lock, stores the server's time as the clock
// mark (when the answer had one and a store is open) and answers whether the local clock can
// be trusted. True when no store is open; false when the trust cannot be read.
bool record_server_clock(ShellCore& core, std::optional<int64_t> server_time_ms);

}  // namespace morvat
