#include "core/json.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace morvat {

namespace {

bool all_digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text after a "[json.exception.{name}.{id}] " prefix, or nothing when there is none.
std::optional<std::string_view> after_exception_prefix(std::string_view what) {
  constexpr std::string_view kPrefix = "[json.exception.";
  if (what.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const size_t close = what.find("] ");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view tag = what.substr(kPrefix.size(), close - kPrefix.size());
  const size_t dot = tag.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || !all_digits(tag.substr(dot + 1))) return std::nullopt;
  for (char c : tag.substr(0, dot)) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return std::nullopt;
  }
  return what.substr(close + 2);
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing
// value - invalid literal; last read: 'x'" becomes "syntax error while parsing value - invalid
// literal; last read: 'x' at line 1 column 2": the reason first, its position at the end.
// Read by hand, not with std::regex: its matcher recurses once per character, and the text can
// quote a whole overlong token of the input, which overflowed the stack.
std::string reword_parse_error(const std::string& what) {
  const auto rest = after_exception_prefix(what);
  if (!rest) return what;
  constexpr std::string_view kAt = "parse error at line ";
  std::string_view t = *rest;
  if (t.substr(0, kAt.size()) == kAt) {
    t.remove_prefix(kAt.size());
    const size_t comma = t.find(", column ");
    if (comma != std::string_view::npos) {
      const std::string_view line = t.substr(0, comma);
      const std::string_view after = t.substr(comma + 9);
      const size_t colon = after.find(": ");
      if (colon != std::string_view::npos && all_digits(line) && all_digits(after.substr(0, colon))) {
        return std::string(after.substr(colon + 2)) + " at line " + std::string(line) + " column " +
               std::string(after.substr(0, colon));
      }
    }
  }
  return std::string(*rest);
}

// Builds the value like nlohmann's own DOM parser, but keeps the member names already seen
// in every open object so that a repeated name is refused instead of silently overwritten.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  explicit StrictSax(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override {
    Json* slot = place(Json::object());
    if (!slot) return false;
    stack_.push_back(slot);
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    auto& seen = keys_.back();
    if (!seen.insert(k).second) return fail("duplicate field `" + k + "`");
    pending_key_ = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Json* slot = place(Json::array());
    if (!slot) return false;
    stack_.push_back(slot);
    keys_.emplace_back();  // keeps keys_ aligned with stack_
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(reword_parse_error(ex.what()));
  }

  const std::string& error() const { return error_; }

 private:
  bool put(Json v) { return place(std::move(v)) != nullptr; }

  Json* place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }

  bool fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::vector<std::set<std::string>> keys_;
  std::string pending_key_;
  std::string error_;
};

}  // namespace

Result<Json, std::string> parse_json_strict(std::string_view text) {
  Json root;
  StrictSax sax(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                         /*strict=*/true);
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
  if (!ok) return err(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  return root;
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace morvat
