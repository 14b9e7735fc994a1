// print_window_raster: the raster frame's answer, one 1-bit bitmap per copy of the job.
//
// Synchronous, on the main thread: the job is read under the store lock (released before any
// bitmap is decoded), then each copy is checked against the job and its paper
// (accept_raster_copies). A refused raster still ends the waiting render at once, so the worker
// records RENDER_FAILED instead of waiting out its time-out; a bad argument record,
// NOT_ACTIVATED, a store error or an unknown job end nothing.
#include "commands/registry.hpp"
#include "core/log.hpp"
#include "core/print/raster.hpp"
#include "core/print/render_registry.hpp"
#include "core/store/print_jobs.hpp"
#include "dispatcher.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {
struct RasterArgs {
  std::string job_id;
  std::vector<RasterCopy> copies;
};
}  // namespace

template <>
struct RecordSpec<RasterArgs> {
  static constexpr std::string_view name = "RasterArgs";
  static constexpr auto fields =
      std::make_tuple(field("job_id", &RasterArgs::job_id), field("copies", &RasterArgs::copies));
};

namespace {

CommandResult print_window_raster(CommandContext& ctx) {
  auto args = read_command_args<RasterArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  auto job = [&]() -> Result<std::optional<PrintJobRow>, IpcError> {
    auto slot = core.lock_store();
    if (!slot->store) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
    auto found = get_print_job(slot->store->db(), args->job_id);
    if (!found) return err(ipc_error_from_core(std::move(found).error()));
    return std::move(found).value();
  }();
  if (!job) return err(std::move(job).error());
  if (!*job) return err(new_ipc_error(codes::kNotFound, kNoRenderWaiting));

  auto accepted = accept_raster_copies(args->copies, (*job)->copies, (*job)->paper);
  if (!accepted) {
    const std::string& m = accepted.error();
    log_warn(log_targets::kPrintRaster, "raster for job " + args->job_id + " refused: " + m);
    (void)complete_pending_render(core.pending_render, args->job_id, RenderFailed{m});
    return err(new_ipc_error(codes::kInvalidInput, m));
  }
  auto completed = complete_pending_render(core.pending_render, args->job_id,
                                           RenderRaster{std::move(accepted).value()});
  if (!completed) return err(std::move(completed).error());
  return Json(nullptr);
}

}  // namespace

void register_print_raster_command(CommandTable& table) {
  table.add({"print_window_raster", CommandMode::Sync, print_window_raster});
}

}  // namespace morvat
