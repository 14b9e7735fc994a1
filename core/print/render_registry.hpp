#pragma once
// The pending render: which job's render answer the print worker waits for, and the one-shot
// channel that carries the answer to it.
//
// Protocol for one job: the worker makes a channel, registers {job id, sending half}, and only
// then asks the print window to render, so no answer can come before its registration. It waits
// on the receiving half for at most its render time-out; on the time-out it closes the
// receiving half first and then clears the slot. The window's answer commands complete the
// registration by job id (exact bytes): a late, repeated or stray answer is NOT_FOUND and leaves
// the registration in flight untouched.
//
// The slot's lock is held only to take, compare, put back or send; never across a wait, and
// never together with another of the shell's locks. A registration or an outcome that is
// dropped is dropped after the lock is released.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/errors.hpp"
#include "core/one_shot.hpp"
#include "core/print/mono_bitmap.hpp"
#include "core/result.hpp"

namespace morvat {

// The print window's answer to a render request.
struct RenderMeasured {
  uint32_t page_length = 0;  // tenths of a millimetre
};
struct RenderRaster {
  RasterCopies copies;  // one bitmap per copy, in the order received
};
struct RenderFailed {
  std::string reason;
};
using RenderOutcome = std::variant<RenderMeasured, RenderRaster, RenderFailed>;

// The one-shot channel that carries the answer: the worker keeps the receiving half, the slot
// the sending half. Dropping the sending half without a send closes the channel.
using RenderReply = OneShotSender<RenderOutcome>;
using RenderWait = OneShotReceiver<RenderOutcome>;
using RenderChannelClosed = OneShotClosed;  // the sending half was dropped without an outcome
using RenderTimedOut = OneShotTimedOut;
using RenderWaitEnd = OneShotEnd<RenderOutcome>;

inline std::pair<RenderReply, RenderWait> make_render_channel() {
  return make_one_shot<RenderOutcome>();
}

struct PendingRender {
  std::string job_id;
  RenderReply reply;
};

// ShellCore.pending_render: at most one registration (one worker, one job at a time).
struct PendingRenderSlot {
  std::mutex mutex;
  std::optional<PendingRender> pending;  // guarded by mutex
};

// Replaces whatever the slot holds; a receiver still waiting on the old one sees it closed.
void register_pending_render(PendingRenderSlot& slot, std::string job_id, RenderReply reply);
// Sends the outcome to the registration of `job_id` and empties the slot; success also when
// its receiver is gone (the outcome is dropped). An empty slot or another job's registration:
// NOT_FOUND "no print job is waiting for this render", the slot unchanged.
Status<IpcError> complete_pending_render(PendingRenderSlot& slot, std::string_view job_id,
                                         RenderOutcome outcome);
// Empties the slot whatever it holds, closing the channel of a registration.
void clear_pending_render(PendingRenderSlot& slot);

inline constexpr const char* kNoRenderWaiting = "no print job is waiting for this render";

}  // namespace morvat
