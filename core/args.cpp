/*
 * Builds the phrases that the record reader's templates put into their refusals: what value was
 * found, and which names would have been accepted. The functions depend on nothing but their
 * arguments, and the tests compare their wording exactly.
 */
#include "core/args.hpp"

namespace morvat::args_detail {

std::string unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    // Kept apart from the signed case so that values above the int64_t maximum, such as
    // 18446744073709551615, print unchanged.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // dump_compact adds the quotes and escapes, giving `string "yes"`.
    case Json::value_t::string: return "string " + dump_compact(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Reason invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + unexpected(v) + ", expected " + std::string(expected);
}

std::string expected_names(const std::string_view* names, size_t count) {
  // An empty list must return here, before names[0] is touched.
  if (count == 0) return "nothing (there are no fields)";
  if (count == 1) return "`" + std::string(names[0]) + "`";
  if (count == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  std::string out = "one of ";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

}  // namespace morvat::args_detail
