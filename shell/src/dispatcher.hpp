#pragma once
// The one entry of the page's calls: maps a command name to its body and settles the page's
// promise exactly once, with the body's JSON result or the JSON form of an IpcError.
//
// Contract:
//  - names match exactly (byte for byte, case-sensitive); an unknown name is not answered and
//    dispatch_command answers false: the delivery layer rejects with the JSON string
//    "Command {name} not found";
//  - sync commands run on the calling thread and have answered before dispatch returns;
//  - async commands run on the command pool (back-end calls on the network pool); dispatch
//    returns at once and never waits; a body on a pool may block on files, SQLite or the
//    spooler, but never waits for another task of the same pool;
//  - an exception escaping a body becomes INTERNAL "background task failed: {what}";
//  - a call whose task is dropped unrun (the pool stopping) is still answered, with INTERNAL.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace morvat {

struct ShellState;
class TaskPool;

// What the page sent: a JSON text, or a binary body.
struct CallBody {
  bool binary = false;
  std::string data;  // JSON text, or the raw bytes

  static CallBody json(std::string text) { return {false, std::move(text)}; }
  static CallBody bytes(std::string raw) { return {true, std::move(raw)}; }
};

// Settles the page's promise. ok: `json_text` is the result; otherwise it is the rejection
// value ({"code","message"}, or a plain JSON string). Called exactly once, on any thread.
using Responder = std::function<void(bool ok, std::string json_text)>;

struct PageCall {
  std::string name;
  CallBody body;
  std::string window_label;  // "main" or "print"; empty for the command-line host
  Responder respond;
};

enum class CommandMode { Sync, Async };
// Which pool runs an async command: back-end calls have a pool of their own so that a stalled
// server never starves the store and file work.
enum class CommandPool { Commands, Network };

struct CommandContext {
  ShellState& state;
  const std::string& name;
  const CallBody& body;
  const std::string& window_label;
};

using CommandResult = Result<Json, IpcError>;
using CommandBody = std::function<CommandResult(CommandContext&)>;

struct CommandSpec {
  std::string name;
  CommandMode mode;
  CommandBody body;
  CommandPool pool = CommandPool::Commands;  // async commands only
};

class CommandTable {
 public:
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  size_t size() const { return specs_.size(); }
  // Every name, in name order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandSpec, std::less<>> specs_;
};

// The two pools async commands run on.
struct CommandPools {
  TaskPool& commands;
  TaskPool& network;
};

// Answers false (and leaves the call unanswered) for a name not in the table.
bool dispatch_command(const CommandTable& table, ShellState& state, const CommandPools& pools,
                      PageCall call);
// The same with one pool for every async command.
bool dispatch_command(const CommandTable& table, ShellState& state, TaskPool& pool,
                      PageCall call);

// The body as a JSON value, whatever its JSON type; a binary body (or a text that is not JSON)
// is INVALID_INPUT "arguments must be a JSON object".
Result<Json, IpcError> args_json(const CallBody& body);
// The same, but a JSON text that the strict reader refuses (a member named twice, a syntax
// error) is INVALID_INPUT "{command}: {reason}", the reason in the record reader's wording.
Result<Json, IpcError> args_json(const CallBody& body, std::string_view command);

// INVALID_INPUT "{command}: {reason}": a refused argument record.
IpcError invalid_args(std::string_view command, std::string_view reason);

// Reads the command's argument record R (see core/args.hpp): args_json, a null counts as an
// empty object, then the record rules; every refusal is INVALID_INPUT "{command}: {reason}".
template <typename R>
Result<R, IpcError> read_command_args(const CommandContext& ctx) {
  auto json = args_json(ctx.body, ctx.name);
  if (!json) return err(std::move(json).error());
  auto rec = read_args<R>(*json);
  if (!rec) return err(invalid_args(ctx.name, rec.error()));
  return std::move(rec).value();
}

// "Command {name} not found" as a JSON string: the rejection of an unknown name.
std::string unknown_command_rejection(std::string_view name);

}  // namespace morvat
