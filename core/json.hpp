#pragma once
// JSON values keep their members in insertion order: texts of the page and of the disk are
// written back exactly as they were built.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvat {

using Json = nlohmann::ordered_json;

// Parses a whole JSON text. Refuses, with a reason, any text that is not exactly one JSON
// value (white space aside) and any object that names a member twice, at any depth.
Result<Json, std::string> parse_json_strict(std::string_view text);

// Compact form, no spaces; invalid UTF-8 in strings is replaced rather than thrown on.
std::string dump_compact(const Json& value);

// The pretty layout of files people read: one member or element a line, two spaces per level,
// `"key": value`, `{}` and `[]` for empty ones, texts in UTF-8 with only the escapes JSON
// requires (other control characters as lower-case \u00xx), no line break after the last
// closing bracket. Invalid UTF-8 in strings is replaced, as in dump_compact.
std::string dump_pretty(const Json& value);

}  // namespace morvat
