#include "commands/api.hpp"

#include "commands/api_args.hpp"
#include "core/args.hpp"
#include "core/log.hpp"
#include "core/http/api_rules.hpp"
#include "core/store/meta.hpp"
#include "commands/registry.hpp"
#include "dispatcher.hpp"
#include "http/api_client.hpp"

namespace morvat {

namespace {


Result<ApiClient*, IpcError> api_of(CommandContext& ctx) {
  if (!ctx.state.api) return err(new_ipc_error(codes::kInternal, "HTTP client: not set up"));
  return ctx.state.api.get();
}

CommandResult api_request(CommandContext& ctx) {
  auto args = read_command_args<ApiRequestArgs>(ctx);
  if (!args) return err(std::move(args).error());
  // A refused request has no effect at all: nothing is sent, nothing changes.
  auto accepted = check_api_request(args->request);
  if (!accepted) return err(ipc_error_from_core(std::move(accepted).error()));
  auto api = api_of(ctx);
  if (!api) return err(std::move(api).error());

  auto answer = (*api)->send(*accepted);
  if (!answer) return err(std::move(answer).error());
  const bool trusted = record_server_clock(*ctx.state.core, answer->server_time_ms);

  Json out = Json::object();
  out["status"] = answer->status;
  out["text"] = std::move(answer->text);
  out["clock_trusted"] = trusted;
  return out;
}

CommandResult session_clear(CommandContext& ctx) {
  auto api = api_of(ctx);
  if (!api) return err(std::move(api).error());
  auto cleared = (*api)->clear_session();
  if (!cleared) return err(std::move(cleared).error());
  return Json(nullptr);
}

}  // namespace

bool record_server_clock(ShellCore& core, std::optional<int64_t> server_time) {
  const int64_t now = core.now_ms();
  auto slot = core.lock_store();
  if (!slot->store) return true;
  if (server_time) {
    // The server's time replaces the mark, also when it is lower than the mark.
    auto put = meta_put(slot->store->db(), kMetaClockHighWater, Json(*server_time), *server_time);
    if (!put) {
      log_warn(log_targets::kState, std::string("clock anchor not saved (") + core_error_code(put.error()) +
                             "): " + put.error().message());
    }
  }
  auto trusted = is_clock_trusted(*slot->store, now);
  return trusted ? *trusted : false;
}

// Back-end calls run on the network pool, so a stalled server never holds a thread that
// store or file work needs; the clock anchor takes the store lock there, briefly.
void register_api_commands(CommandTable& table) {
  table.add({"api_request", CommandMode::Async, api_request, CommandPool::Network});
  table.add({"session_clear", CommandMode::Async, session_clear, CommandPool::Commands});
}

}  // namespace morvat
