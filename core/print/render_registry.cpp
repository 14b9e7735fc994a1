#include "core/print/render_registry.hpp"

#include <condition_variable>

namespace morvat {

namespace render_detail {
// Shared by the two halves; everything behind `m`.
struct Channel {
  std::mutex m;
  std::condition_variable cv;
  std::optional<RenderOutcome> outcome;
  bool sender_closed = false;
  bool receiver_closed = false;
};
}  // namespace render_detail

std::pair<RenderReply, RenderWait> make_render_channel() {
  auto c = std::make_shared<render_detail::Channel>();
  return {RenderReply(c), RenderWait(c)};
}

void RenderReply::close() {
  if (!channel_) return;
  {
    std::lock_guard lk(channel_->m);
    channel_->sender_closed = true;
  }
  channel_->cv.notify_all();
  channel_.reset();
}

RenderReply& RenderReply::operator=(RenderReply&& o) noexcept {
  if (this != &o) {
    close();
    channel_ = std::move(o.channel_);
  }
  return *this;
}

RenderReply::~RenderReply() { close(); }

std::optional<RenderOutcome> RenderReply::send(RenderOutcome outcome) && {
  if (!channel_) return outcome;
  {
    std::lock_guard lk(channel_->m);
    if (channel_->receiver_closed) {
      channel_->sender_closed = true;
      channel_.reset();
      return outcome;
    }
    channel_->outcome = std::move(outcome);
    channel_->sender_closed = true;
  }
  channel_->cv.notify_all();
  channel_.reset();
  return std::nullopt;
}

RenderWait::~RenderWait() { close(); }

void RenderWait::close() {
  if (!channel_) return;
  std::lock_guard lk(channel_->m);
  channel_->receiver_closed = true;
}

RenderWaitEnd RenderWait::wait_for(std::chrono::steady_clock::duration timeout) {
  if (!channel_) return RenderChannelClosed{};
  std::unique_lock lk(channel_->m);
  channel_->cv.wait_for(lk, timeout, [&] { return channel_->sender_closed; });
  // The channel before the timer: an outcome that is there wins.
  if (channel_->outcome) {
    RenderOutcome out = std::move(*channel_->outcome);
    channel_->outcome.reset();
    return out;
  }
  if (channel_->sender_closed) return RenderChannelClosed{};
  return RenderTimedOut{};
}

void register_pending_render(PendingRenderSlot& slot, std::string job_id, RenderReply reply) {
  std::optional<PendingRender> old;
  {
    std::lock_guard lk(slot.mutex);
    old = std::move(slot.pending);
    slot.pending = PendingRender{std::move(job_id), std::move(reply)};
  }
  // `old` closes its channel here, outside the slot's lock.
}

Status<IpcError> complete_pending_render(PendingRenderSlot& slot, std::string_view job_id,
                                         RenderOutcome outcome) {
  // What leaves the slot, and an outcome handed back by a receiver that stopped listening, are
  // dropped when this function returns, after the lock is released.
  std::optional<PendingRender> taken;
  std::optional<RenderOutcome> refused;
  {
    std::lock_guard lk(slot.mutex);
    if (slot.pending && slot.pending->job_id == job_id) {
      taken = std::move(slot.pending);
      slot.pending.reset();
      refused = std::move(taken->reply).send(std::move(outcome));
    }
  }
  if (taken) return Unit{};
  return err(new_ipc_error(codes::kNotFound, kNoRenderWaiting));
}

void clear_pending_render(PendingRenderSlot& slot) {
  std::optional<PendingRender> old;
  {
    std::lock_guard lk(slot.mutex);
    old = std::move(slot.pending);
    slot.pending.reset();
  }
}

}  // namespace morvat
