#include "core/json.hpp"

#include <regex>
#include <set>
#include <vector>

namespace morvat {

namespace {

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing
// value - invalid literal; last read: 'x'" becomes "syntax error while parsing value - invalid
// literal; last read: 'x' at line 1 column 2": the reason first, its position at the end.
std::string reword_parse_error(const std::string& what) {
  static const std::regex shape(R"(^\[json\.exception\.[a-z_]+\.\d+\] parse error at line (\d+), column (\d+): (.*)$)");
  std::smatch m;
  if (std::regex_match(what, m, shape)) {
    return m[3].str() + " at line " + m[1].str() + " column " + m[2].str();
  }
  static const std::regex prefix(R"(^\[json\.exception\.[a-z_]+\.\d+\] )");
  return std::regex_replace(what, prefix, "");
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
