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

namespace render_detail {
struct Channel;
}

// The sending half. Dropping it without a send closes the channel for the receiver.
class RenderReply {
 public:
  RenderReply(RenderReply&&) noexcept = default;
  RenderReply& operator=(RenderReply&& o) noexcept;
  RenderReply(const RenderReply&) = delete;
  RenderReply& operator=(const RenderReply&) = delete;
  ~RenderReply();

  // Delivers the outcome, or hands it back when the receiver has closed its half.
  std::optional<RenderOutcome> send(RenderOutcome outcome) &&;

 private:
  friend std::pair<RenderReply, class RenderWait> make_render_channel();
  explicit RenderReply(std::shared_ptr<render_detail::Channel> c) : channel_(std::move(c)) {}
  void close();
  std::shared_ptr<render_detail::Channel> channel_;
};

struct RenderChannelClosed {};  // the sending half was dropped without an outcome
struct RenderTimedOut {};
using RenderWaitEnd = std::variant<RenderOutcome, RenderChannelClosed, RenderTimedOut>;

// The receiving half. Dropping it closes it.
class RenderWait {
 public:
  RenderWait(RenderWait&&) noexcept = default;
  RenderWait& operator=(RenderWait&&) = delete;
  RenderWait(const RenderWait&) = delete;
  ~RenderWait();

  // Waits at most `timeout`. An outcome that has arrived is taken even when the deadline has
  // just passed. Answers the outcome once; afterwards the channel reads as closed.
  RenderWaitEnd wait_for(std::chrono::steady_clock::duration timeout);
  // Stops listening: a later send is refused and hands its outcome back.
  void close();

 private:
  friend std::pair<RenderReply, RenderWait> make_render_channel();
  explicit RenderWait(std::shared_ptr<render_detail::Channel> c) : channel_(std::move(c)) {}
  std::shared_ptr<render_detail::Channel> channel_;
};

std::pair<RenderReply, RenderWait> make_render_channel();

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
