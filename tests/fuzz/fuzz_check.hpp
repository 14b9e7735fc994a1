#pragma once
// What every fuzz target shares: the input as text, and a property check that aborts with a
// line saying what broke (libFuzzer then keeps the input as a crash artifact).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace morvat::fuzz {

inline std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace morvat::fuzz
