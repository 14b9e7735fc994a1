// settings.json's text: accepted settings, written with settings_file_text, read back equal.
#include "state/settings_json.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto settings = read_settings_file_text(fuzz::text_of(data, size));
  if (!settings) return 0;
  const std::string text = settings_file_text(*settings);
  auto again = read_settings_file_text(text);
  // Has to precede the next check: require aborts on a refusal, so again is dereferenced only when
  // it holds settings.
  fuzz::require(again.ok(), "settings_file_text wrote a text the reader refuses");
  // Compares settings, not texts, so the input need not be spelled as settings_file_text writes
  // it.
  fuzz::require(*again == *settings, "settings.json did not read back to equal settings");
  return 0;
}
