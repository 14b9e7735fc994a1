#pragma once
// Reading argument records (and the records of the two configuration files) from JSON.
//
// A record type describes itself once with a RecordSpec specialisation:
//
//   struct BusyArgs { bool busy = false; };
//   template <> struct RecordSpec<BusyArgs> {
//     static constexpr std::string_view name = "BusyArgs";
//     static constexpr auto fields = std::make_tuple(field("busy", &BusyArgs::busy));
//   };
//
// and read_record<BusyArgs>(json) reads it by these rules:
//  - an object: members in any order; a member the record does not have is refused ("unknown
//    field"), unless the spec sets `skip_unknown`; a member given twice is refused; a field that
//    is missing is refused unless its type is std::optional (absent = none) or it is declared
//    `defaulted` (absent = the value the record was built with);
//  - an array: the fields in declaration order; too few elements is an invalid length unless the
//    missing ones are all `defaulted` (or, when the spec sets `optional_may_end_array`, each
//    missing one is `defaulted` or a std::optional); more elements than fields is refused;
//  - any other JSON type is an invalid type naming the record ("struct BusyArgs");
//  - each field's value is read by its own type's rules: bool, integers (range checked), double
//    (any JSON number), text,
//    std::optional<T> (null = none), std::vector<T>, Json (any value), nested records, and
//    enumerations described by EnumSpec (a text naming the value, or an object whose one member
//    is that name with the value null).
// A refusal is a reason text in the wording of a JSON reader ("missing field `busy`"); callers
// put the command name in front. The names a refusal expects read "`a`", "`a` or `b`", or
// "one of `a`, `b`, `c`". read_args answers a JSON null as an empty object.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace morvat {

template <typename R>
struct RecordSpec;  // specialise per record type

template <typename E>
struct EnumSpec;  // specialise per enumeration: name, and values {text, value}

enum class FieldPresence { Normal, Defaulted };

template <typename R, typename T>
struct FieldDef {
  std::string_view name;
  T R::*member;
  FieldPresence presence;
};

template <typename R, typename T>
constexpr FieldDef<R, T> field(std::string_view name, T R::*member) {
  return {name, member, FieldPresence::Normal};
}
// A field that may be left out (in an object, and at the end of an array); it keeps the value
// the record was built with.
template <typename R, typename T>
constexpr FieldDef<R, T> defaulted(std::string_view name, T R::*member) {
  return {name, member, FieldPresence::Defaulted};
}

namespace args_detail {

using Reason = std::string;
using ReadStatus = Status<Reason>;

inline ReadStatus ok() { return Unit{}; }

// How a value shows in a reason: `integer `5``, `string "x"`, `map`, ...
std::string unexpected(const Json& v);
Reason invalid_type(const Json& v, std::string_view expected);
std::string expected_names(const std::string_view* names, size_t count);

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T, typename = void>
struct has_record_spec : std::false_type {};
template <typename T>
struct has_record_spec<T, std::void_t<decltype(RecordSpec<T>::fields)>> : std::true_type {};

template <typename T, typename = void>
struct has_enum_spec : std::false_type {};
template <typename T>
struct has_enum_spec<T, std::void_t<decltype(EnumSpec<T>::values)>> : std::true_type {};

template <typename T>
ReadStatus read_value(const Json& v, T& out);

template <typename Spec, typename R>
ReadStatus read_with_spec(const Json& v, R& out);

inline std::string integer_kind(bool is_signed, size_t bytes) {
  return std::string(is_signed ? "i" : "u") + std::to_string(bytes * 8);
}

template <typename T>
ReadStatus read_integer(const Json& v, T& out) {
  const std::string kind = integer_kind(std::is_signed_v<T>, sizeof(T));
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      return err("invalid value: integer `" + std::to_string(u) + "`, expected " + kind);
    }
    out = static_cast<T>(u);
    return ok();
  }
  if (v.is_number_integer()) {
    auto s = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      return err("invalid value: integer `" + std::to_string(s) + "`, expected " + kind);
    } else {
      if (s < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          s > static_cast<int64_t>(std::numeric_limits<T>::max())) {
        return err("invalid value: integer `" + std::to_string(s) + "`, expected " + kind);
      }
      out = static_cast<T>(s);
      return ok();
    }
  }
  return err(invalid_type(v, kind));
}

template <typename E>
ReadStatus read_enum(const Json& v, E& out) {
  using S = EnumSpec<E>;
  const std::string expected = std::string("enum ") + std::string(S::name);
  const std::string* text = nullptr;
  if (v.is_string()) {
    text = v.get_ptr<const std::string*>();
  } else if (v.is_object()) {
    if (v.size() != 1) {
      return err("invalid value: map with " + std::to_string(v.size()) +
                 " entries, expected map with a single key");
    }
    text = &v.begin().key();
    if (!v.begin().value().is_null()) {
      return err(invalid_type(v.begin().value(), "unit variant"));
    }
  } else {
    return err(invalid_type(v, expected));
  }
  std::array<std::string_view, std::size(S::values)> names{};
  size_t i = 0;
  for (const auto& [name, value] : S::values) {
    if (*text == name) {
      out = value;
      return ok();
    }
    names[i++] = name;
  }
  return err("unknown variant `" + *text + "`, expected " +
             expected_names(names.data(), names.size()));
}

template <typename T>
ReadStatus read_value(const Json& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
    out = v.get<bool>();
    return ok();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return err(invalid_type(v, "a string"));
    out = v.get<std::string>();
    return ok();
  } else if constexpr (std::is_same_v<T, Json>) {
    out = v;
    return ok();
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer(v, out);
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return err(invalid_type(v, "f64"));
    out = v.get<double>();
    return ok();
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return ok();
    }
    typename T::value_type inner{};
    auto s = read_value(v, inner);
    if (!s) return s;
    out = std::move(inner);
    return ok();
  } else if constexpr (has_enum_spec<T>::value) {
    return read_enum(v, out);
  } else if constexpr (has_record_spec<T>::value) {
    return read_with_spec<RecordSpec<T>>(v, out);
  } else {
    // std::vector<U>
    using U = typename T::value_type;
    if (!v.is_array()) return err(invalid_type(v, "a sequence"));
    T items;
    items.reserve(v.size());
    for (const auto& e : v) {
      U item{};
      auto s = read_value(e, item);
      if (!s) return s;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return ok();
  }
}

template <typename Spec>
constexpr bool spec_optional_may_end_array() {
  if constexpr (requires { Spec::optional_may_end_array; }) {
    return Spec::optional_may_end_array;
  } else {
    return false;
  }
}

template <typename Spec>
constexpr bool spec_skips_unknown() {
  if constexpr (requires { Spec::skip_unknown; }) {
    return Spec::skip_unknown;
  } else {
    return false;
  }
}

template <typename Spec, typename R>
ReadStatus read_with_spec(const Json& v, R& out) {
  constexpr auto& fields = Spec::fields;
  constexpr size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  const std::string record = std::string("struct ") + std::string(Spec::name);

  std::array<std::string_view, n> names{};
  std::apply([&](const auto&... f) {
    size_t i = 0;
    ((names[i++] = f.name), ...);
  }, fields);

  if (v.is_object()) {
    std::array<bool, n> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      size_t idx = n;
      for (size_t i = 0; i < n; ++i) {
        if (names[i] == key) idx = i;
      }
      if (idx == n) {
        if (spec_skips_unknown<Spec>()) continue;
        return err("unknown field `" + key + "`, expected " +
                   expected_names(names.data(), names.size()));
      }
      if (seen[idx]) return err("duplicate field `" + key + "`");
      seen[idx] = true;
      ReadStatus s = ok();
      size_t i = 0;
      std::apply([&](const auto&... f) {
        ((i++ == idx ? (void)(s = read_value(it.value(), out.*(f.member))) : (void)0), ...);
      }, fields);
      if (!s) return s;
    }
    ReadStatus missing = ok();
    size_t i = 0;
    std::apply([&](const auto&... f) {
      auto check = [&](const auto& fd) {
        using T = std::remove_cvref_t<decltype(out.*(fd.member))>;
        bool may_be_absent = is_optional<T>::value || fd.presence == FieldPresence::Defaulted;
        if (!seen[i] && !may_be_absent && missing.ok()) {
          missing = err("missing field `" + std::string(fd.name) + "`");
        }
        ++i;
      };
      (check(f), ...);
    }, fields);
    return missing;
  }

  if (v.is_array()) {
    const size_t len = v.size();
    ReadStatus s = ok();
    size_t i = 0;
    std::apply([&](const auto&... f) {
      auto one = [&](const auto& fd) {
        if (!s.ok()) return;
        using T = std::remove_cvref_t<decltype(out.*(fd.member))>;
        const bool may_be_left_out =
            fd.presence == FieldPresence::Defaulted ||
            (spec_optional_may_end_array<Spec>() && is_optional<T>::value);
        if (i < len) {
          s = read_value(v[i], out.*(fd.member));
        } else if (!may_be_left_out) {
          s = err("invalid length " + std::to_string(len) + ", expected " + record + " with " +
                  std::to_string(n) + (n == 1 ? " element" : " elements"));
        }
        ++i;
      };
      (one(f), ...);
    }, fields);
    if (!s) return s;
    if (len > n) {
      return err("invalid length " + std::to_string(len) + ", expected fewer elements in array");
    }
    return ok();
  }

  return err(invalid_type(v, record));
}

}  // namespace args_detail

// Reads a record (or any readable value) from a JSON value.
template <typename T>
Result<T, std::string> read_json_value(const Json& v) {
  T out{};
  auto s = args_detail::read_value(v, out);
  if (!s) return err(std::move(s).error());
  return out;
}

// Reads a record with an explicit spec (a record that has two JSON forms).
template <typename Spec, typename R>
Result<R, std::string> read_json_record_as(const Json& v, R initial = R{}) {
  auto s = args_detail::read_with_spec<Spec>(v, initial);
  if (!s) return err(std::move(s).error());
  return initial;
}

// Reads a command's argument record: a JSON null counts as an empty object.
template <typename R>
Result<R, std::string> read_args(const Json& v) {
  static const Json empty = Json::object();
  return read_json_value<R>(v.is_null() ? empty : v);
}

}  // namespace morvat
