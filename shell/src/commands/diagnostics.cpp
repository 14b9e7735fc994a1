// diagnostics_snapshot and diagnostics_export.
#include "commands/diagnostics.hpp"

#include <algorithm>
#include <string>

#include "commands/diagnostics_snapshot.hpp"
#include "commands/registry.hpp"
#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "dispatcher.hpp"
#include "http/api_client.hpp"
#include "ports/hooks.hpp"
#include "ports/printer_backend.hpp"

namespace morvat {

namespace {

// The clamp comes before the cast: a clock of -5 would otherwise wrap to 18446744073709551611 and
// end up in the document and the file name.
uint64_t clock_ms(const ShellCore& core) {
  return static_cast<uint64_t>(std::max<int64_t>(core.now_ms(), 0));
}

// The opener's failure is logged, never answered: the file is written either way.
void reveal(const ShellState& state, const std::filesystem::path& file) {
  // Missing hooks and a missing opener take the same path as a failed reveal: one warning in the
  // log and no change to the answer.
  Opener* opener = state.hooks ? state.hooks->opener.get() : nullptr;
  auto shown = opener ? opener->reveal_file(file) : Status<std::string>(err(std::string("no opener")));
  if (!shown) {
    log_warn(log_targets::kDiagnostics, "diagnostics folder could not be shown: " + shown.error());
  }
}

CommandResult diagnostics_snapshot(CommandContext& ctx) { return build_diagnostics_snapshot(ctx.state); }

CommandResult diagnostics_export(CommandContext& ctx) {
  Json snapshot = build_diagnostics_snapshot(ctx.state);
  auto path = write_diagnostics_file(*ctx.state.core, snapshot);
  // A failed write is the command's rejection, and nothing is shown, since there is no file to
  // point at.
  if (!path) return err(std::move(path).error());
  reveal(ctx.state, *path);
  Json answer = Json::object();
  answer["path"] = path->string();
  return answer;
}

}  // namespace

Json build_diagnostics_snapshot(const ShellState& state) {
  DiagnosticsInputs inputs;
  auto printers = list_printers(state.printer);
  if (printers) {
    inputs.printers = printer_list_json(*printers);
  } else {
    inputs.printers = Json::object();
    // Only the code goes into the document; the error's message is dropped.
    inputs.printers["error"] = printers.error().code;
  }
  if (state.hooks) inputs.webview = state.hooks->webview_version;
  // Without a back-end client the session store's name stays empty and has_session stays false.
  if (state.api) {
    inputs.session_store = state.api->session().store_name();
    inputs.has_session = state.api->has_session_cookies();
  }
  // Read after the printer listing and the session queries, so a slow spooler makes generated_at
  // later, not stale.
  const uint64_t generated_at = clock_ms(*state.core);
  return collect_diagnostics(*state.core, std::move(inputs), generated_at);
}

Result<std::filesystem::path, IpcError> write_diagnostics_file(const ShellCore& core,
                                                               const Json& snapshot) {
  // The clock is read once, so every retry keeps the same number: with n = 1000 the names tried
  // are morvat-diagnostics-1000.json, then morvat-diagnostics-1000-1.json.
  const std::string stem = "morvat-diagnostics-" + std::to_string(clock_ms(core));
  const std::string text = dump_pretty(snapshot);
  auto written = write_new_file(
      core.paths.diagnostics,
      [&stem](unsigned k) { return k == 0 ? stem + ".json" : stem + "-" + std::to_string(k) + ".json"; },
      text);
  if (!written) return err(ipc_error_from_core(std::move(written).error()));
  return std::move(written).value();
}

// Both are Async because building the snapshot waits on the spooler, locks and files.
void register_diagnostics_commands(CommandTable& table) {
  table.add({"diagnostics_snapshot", CommandMode::Async, diagnostics_snapshot});
  table.add({"diagnostics_export", CommandMode::Async, diagnostics_export});
}

}  // namespace morvat
