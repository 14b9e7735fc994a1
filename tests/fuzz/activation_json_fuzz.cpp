// activation.json's text: an accepted record, written with activation_file_text, reads back to
// the same record.
#include "core/activation.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = read_activation_text(fuzz::text_of(data, size));
  if (!record) return 0;
  const std::string text = activation_file_text(*record);
  auto again = read_activation_text(text);
  fuzz::require(again.ok(), "activation_file_text wrote a text the reader refuses");
  fuzz::require(*again == *record, "activation.json did not read back to the same record");
  fuzz::require(activation_file_text(*again) == text, "writing is not stable");
  return 0;
}
