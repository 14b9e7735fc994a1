#include "core/print/render_registry.hpp"

namespace morvat {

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
