// Argument records read from page JSON: whatever the JSON, a refusal is an INVALID_INPUT text
// that prints as the page's error object, never an exception.
#include <exception>

#include "commands/api_args.hpp"
#include "core/activation.hpp"
#include "core/errors.hpp"
#include "core/store/outbox.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

namespace {

template <typename R>
void read_one(const Json& args, std::string_view command) {
  try {
    auto record = read_args<R>(args);
    if (record) return;
    fuzz::require(!record.error().empty(), "a refusal without a reason");
    IpcError e = ipc_error_from_core(
        CoreError::invalid_input(std::string(command) + ": " + record.error()));
    fuzz::require(e.code == "INVALID_INPUT", "a refused record is not INVALID_INPUT");
    auto shown = parse_json_strict(dump_compact(ipc_error_to_json(e)));
    fuzz::require(shown.ok() && (*shown)["message"].is_string(),
                  "the refusal does not print as an error object");
  } catch (const std::exception& e) {
    fuzz::broken("reading a record threw an exception");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = parse_json_strict(fuzz::text_of(data, size));
  if (!parsed) return 0;
  const Json& args = *parsed;
  read_one<ActivationRecord>(args, "activation_set");
  read_one<OutboxBatchArgs>(args, "store_outbox_enqueue_batch");
  read_one<ApiRequestArgs>(args, "api_request");
  // The same members one level down, where the records nest them.
  if (args.is_object() && args.contains("request")) {
    read_one<ApiRequest>(args["request"], "api_request");
  }
  if (args.is_object() && args.contains("inputs")) {
    read_one<std::vector<OutboxInput>>(args["inputs"], "store_outbox_enqueue_batch");
  }
  try {
    (void)read_outbox_patch(args);
  } catch (const std::exception&) {
    fuzz::broken("reading an outbox patch threw an exception");
  }
  return 0;
}
