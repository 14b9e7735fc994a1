// The print job commands (enqueue test, auto, manual; attach a receipt; get, list, cancel;
// recovery; attempt reporting) and two of the print window's answers (ready, failed).
//
// The frame of the store-backed print commands, in this order: the argument record (a refusal is
// INVALID_INPUT "{command}: {reason}"); the clock and a copy of the settings when the body needs
// them (the commands that store a job or attach a receipt read the clock first of all, cancel
// and mark after taking the store lock); the store lock, held until the store work is done;
// NOT_ACTIVATED "this device is not activated yet" without an open store; the body's checks and
// SQL (print_commands.hpp), a CoreError answered with its code and text; then, after the lock
// is released, the rows become PrintJob records. The four commands that create or queue a job
// wake the print worker once after each success, never after a failure.
#include "commands/registry.hpp"
#include "core/log.hpp"
#include "core/print/page_length.hpp"
#include "core/print/print_job.hpp"
#include "core/print/render_registry.hpp"
#include "core/store/print_commands.hpp"
#include "core/text.hpp"
#include "dispatcher.hpp"
#include "state/shell_state.hpp"

namespace morvat {

namespace {  // the print window's argument records
struct ReadyArgs {
  std::string job_id;
  double content_height_mm = 0;
};
struct FailedArgs {
  std::string job_id;
  std::string reason;
};
}  // namespace

template <>
struct RecordSpec<ReadyArgs> {
  static constexpr std::string_view name = "ReadyArgs";
  static constexpr auto fields = std::make_tuple(
      field("job_id", &ReadyArgs::job_id), field("content_height_mm", &ReadyArgs::content_height_mm));
};
template <>
struct RecordSpec<FailedArgs> {
  static constexpr std::string_view name = "FailedArgs";
  static constexpr auto fields =
      std::make_tuple(field("job_id", &FailedArgs::job_id), field("reason", &FailedArgs::reason));
};

namespace {

constexpr size_t kMaxFailureReasonChars = 300;

PrinterChoice printer_choice(const ShellCore& core) {
  const Settings s = core.current_settings();
  return PrinterChoice{s.printer_name, s.paper};
}

StoreIdentity identity_of(const DeviceStore& store) {
  return StoreIdentity{store.branch_id(), store.device_id()};
}

// Runs `body(store)` under the store lock; NOT_ACTIVATED without an open store; a CoreError
// becomes its IpcError. The lock is released when this returns, before any conversion.
template <typename Body>
auto with_open_store(ShellCore& core, Body body)
    -> Result<std::remove_cvref_t<decltype(body(std::declval<DeviceStore&>()).value())>, IpcError> {
  auto slot = core.lock_store();
  if (!slot->store) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
  auto r = body(*slot->store);
  if (!r) return err(ipc_error_from_core(std::move(r).error()));
  return std::move(r).value();
}

Json job_json(const PrintJobRow& row) { return print_job_json(print_job_from_row(row)); }

// The four commands that store or queue a job: the worker looks at the queue again.
CommandResult woke(ShellCore& core, Json result) {
  core.print_wake.notify();
  return result;
}

// The three commands that store a new job: the clock first of all, then a copy of the settings,
// then the store; the worker is woken after a success.
template <typename Args, typename Store, typename Answer>
CommandResult store_new_job(CommandContext& ctx, Store store_job, Answer answer) {
  auto args = read_command_args<Args>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  const int64_t now = core.now_ms();
  const PrinterChoice choice = printer_choice(core);
  auto stored = with_open_store(core, [&](DeviceStore& store) {
    return store_job(store.db(), identity_of(store), *args, choice, now);
  });
  if (!stored) return err(std::move(stored).error());
  return woke(core, answer(*stored));
}

CommandResult print_enqueue_test(CommandContext& ctx) {
  return store_new_job<TestArgs>(ctx, enqueue_test_job, job_json);
}

CommandResult print_enqueue_auto(CommandContext& ctx) {
  // {"job","created"}: the settlement's job, new or as it was.
  return store_new_job<AutoArgs>(ctx, enqueue_auto_job, [](const AutoJobAnswer& a) {
    Json result = Json::object();
    result["job"] = job_json(a.job);
    result["created"] = a.created;
    return result;
  });
}

CommandResult print_enqueue_manual(CommandContext& ctx) {
  return store_new_job<ManualArgs>(ctx, enqueue_manual_job, job_json);
}

CommandResult print_attach_receipt(CommandContext& ctx) {
  auto args = read_command_args<AttachArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  const int64_t now = core.now_ms();
  auto row = with_open_store(core, [&](DeviceStore& store) {
    return attach_receipt(store.db(), *args, now);
  });
  if (!row) return err(std::move(row).error());
  return woke(core, job_json(*row));
}

CommandResult print_job_get(CommandContext& ctx) {
  auto args = read_command_args<JobArgs>(ctx);
  if (!args) return err(std::move(args).error());
  auto row = with_open_store(*ctx.state.core, [&](DeviceStore& store) {
    return get_print_job(store.db(), args->job_id);
  });
  if (!row) return err(std::move(row).error());
  return *row ? job_json(**row) : Json(nullptr);
}

CommandResult print_jobs_list(CommandContext& ctx) {
  auto args = read_command_args<ListArgs>(ctx);
  if (!args) return err(std::move(args).error());
  // The bound comes before the store: an out-of-range limit is refused on any device.
  if (args->limit < 1 || args->limit > kMaxPrintJobsListed) {
    return err(new_ipc_error(codes::kInvalidInput,
                             "limit must be 1..=" + std::to_string(kMaxPrintJobsListed)));
  }
  auto rows = with_open_store(*ctx.state.core, [&](DeviceStore& store) {
    return list_newest_print_jobs(store.db(), args->limit);
  });
  if (!rows) return err(std::move(rows).error());
  return print_jobs_json(print_jobs_from_rows(*rows));
}

CommandResult print_job_cancel(CommandContext& ctx) {
  auto args = read_command_args<JobArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  // The cancel time is read once the store is found open. No event, no wake-up, no log: the
  // page takes the new status from the answer.
  auto row = with_open_store(core, [&](DeviceStore& store) {
    return cancel_print_job(store.db(), args->job_id, core.now_ms());
  });
  if (!row) return err(std::move(row).error());
  return job_json(*row);
}

CommandResult print_recovery_take(CommandContext& ctx) {
  // Reads no arguments, and answers without an open store too.
  ShellCore& core = *ctx.state.core;
  auto taken = [&]() -> Result<PrintRecovery, CoreError> {
    auto slot = core.lock_store();
    return take_print_recovery(slot->store ? slot->store->db() : nullptr, slot->recovery);
  }();
  if (!taken) return err(ipc_error_from_core(std::move(taken).error()));
  return print_recovery_json(*taken);
}

CommandResult print_attempts_unreported(CommandContext& ctx) {
  // Reads no arguments.
  auto attempts = with_open_store(*ctx.state.core, [](DeviceStore& store) {
    return list_unreported_attempts(store.db());
  });
  if (!attempts) return err(std::move(attempts).error());
  return unreported_attempts_json(*attempts);
}

CommandResult print_attempt_mark(CommandContext& ctx) {
  auto args = read_command_args<MarkArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  auto marked = with_open_store(core, [&](DeviceStore& store) {
    return mark_print_attempt(store.db(), args->job_id, args->result, core.now_ms());
  });
  if (!marked) return err(std::move(marked).error());
  return Json(nullptr);
}

CommandResult answer_of(Status<IpcError> completed) {
  if (!completed) return err(std::move(completed).error());
  return Json(nullptr);
}

CommandResult print_window_ready(CommandContext& ctx) {
  auto args = read_command_args<ReadyArgs>(ctx);
  if (!args) return err(std::move(args).error());
  ShellCore& core = *ctx.state.core;
  auto length = page_length_from_height(args->content_height_mm);
  if (length) return answer_of(complete_pending_render(core.pending_render, args->job_id, RenderMeasured{*length}));
  // A refused height still ends the waiting render at once; the registry's answer is not
  // reported, the height's is.
  const std::string& m = length.error();
  log_warn(log_targets::kPrintCommands, "print window measured job " + args->job_id + ": " + m);
  (void)complete_pending_render(core.pending_render, args->job_id, RenderFailed{m});
  return err(new_ipc_error(codes::kInvalidInput, m));
}

CommandResult print_window_failed(CommandContext& ctx) {
  auto args = read_command_args<FailedArgs>(ctx);
  if (!args) return err(std::move(args).error());
  std::string reason = truncate_chars(args->reason, kMaxFailureReasonChars);
  log_warn(log_targets::kPrintCommands,
           "print window could not render job " + args->job_id + ": " + reason);
  return answer_of(complete_pending_render(ctx.state.core->pending_render, args->job_id,
                                           RenderFailed{std::move(reason)}));
}

}  // namespace

void register_print_commands(CommandTable& table) {
  table.add({"print_enqueue_test", CommandMode::Async, print_enqueue_test});
  table.add({"print_enqueue_auto", CommandMode::Async, print_enqueue_auto});
  table.add({"print_attach_receipt", CommandMode::Async, print_attach_receipt});
  table.add({"print_enqueue_manual", CommandMode::Async, print_enqueue_manual});
  table.add({"print_job_get", CommandMode::Async, print_job_get});
  table.add({"print_jobs_list", CommandMode::Async, print_jobs_list});
  table.add({"print_job_cancel", CommandMode::Async, print_job_cancel});
  table.add({"print_recovery_take", CommandMode::Async, print_recovery_take});
  table.add({"print_attempts_unreported", CommandMode::Async, print_attempts_unreported});
  table.add({"print_attempt_mark", CommandMode::Async, print_attempt_mark});
  table.add({"print_window_ready", CommandMode::Sync, print_window_ready});
  table.add({"print_window_failed", CommandMode::Sync, print_window_failed});
}

}  // namespace morvat
