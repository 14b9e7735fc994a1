#pragma once
// Strict decoding of standard base64: the alphabet A-Z, a-z, 0-9, "+", "/"; "=" padding that
// completes the last group of four; no white space or line breaks; the spare low bits of the
// last symbol zero. Exactly one text decodes to a given byte string, so nothing the sender did
// not mean slips through.
//
// Refusals, checked in this order (offsets and byte values in decimal, offsets counted in bytes
// from 0):
//   "Invalid symbol {byte}, offset {offset}."  a byte outside the alphabet, or a "=" too early
//                                              (at the first or second place of a group, or with
//                                              data after it; the offset is the first "=")
//   "Invalid input length: {symbols}"           a last group of a single symbol, unpadded
//   "Invalid last symbol {byte}, offset {offset}."  spare low bits of the last symbol not zero
//   "Invalid padding"                            padding missing, or not completing the group
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace morvat {

// A buffer that holds what `chars` characters of base64 carry: three bytes for every four
// characters, a started group counted whole.
constexpr size_t base64_decoded_capacity(size_t chars) { return (chars / 4 + (chars % 4 != 0)) * 3; }

Result<std::vector<uint8_t>, std::string> decode_base64_strict(std::string_view text);

}  // namespace morvat
