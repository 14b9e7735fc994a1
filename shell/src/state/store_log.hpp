#pragma once
// Where the store's log lines go (level, target, text). The shell's logger installs itself
// here at start-up; until then lines go to standard error.
#include <functional>
#include <string>

namespace morvat {

using StoreLogSink =
    std::function<void(const char* level, const char* target, const std::string& text)>;

void set_store_log_sink(StoreLogSink sink);
void store_log(const char* level, const char* target, const std::string& text);

}  // namespace morvat
