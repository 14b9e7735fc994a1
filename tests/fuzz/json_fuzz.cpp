// parse_json_strict: an accepted text prints (dump_compact) to a text that parses back to an
// equal value; a refusal carries a reason.
#include "core/json.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = parse_json_strict(fuzz::text_of(data, size));
  if (!parsed) {
    fuzz::require(!parsed.error().empty(), "a refusal without a reason");
    return 0;
  }
  const std::string printed = dump_compact(*parsed);
  auto again = parse_json_strict(printed);
  fuzz::require(again.ok(), "dump_compact printed a text the strict reader refuses");
  fuzz::require(*again == *parsed, "dump_compact did not read back to an equal value");
  fuzz::require(dump_compact(*again) == printed, "printing is not stable");
  return 0;
}
