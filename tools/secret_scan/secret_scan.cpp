#include "secret_scan.hpp"

#include "core/json.hpp"
#include "core/redact.hpp"

namespace morvat {

namespace {

// Every member of `value`, at any depth, whose name is secret and whose value is not the mark.
void find_members(const Json& value, size_t line, std::vector<SecretHit>& hits) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (is_sensitive_key(it.key()) && it.value() != Json(kRedacted)) {
        hits.push_back({line, "member `" + it.key() + "` is not redacted"});
      } else {
        find_members(it.value(), line, hits);
      }
    }
  } else if (value.is_array()) {
    for (const auto& e : value) find_members(e, line, hits);
  } else if (value.is_string()) {
    // A log record may carry a JSON text inside a string (an answer, a request body).
    const auto& s = value.get_ref<const std::string&>();
    if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
      if (auto inner = parse_json_strict(s)) find_members(*inner, line, hits);
    }
  }
}

}  // namespace

ScanResult scan_text(std::string_view text, const std::vector<KnownSecret>& secrets) {
  ScanResult out;
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  out.lines = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& s : secrets) {
      if (s.value.size() >= kMinKnownSecretBytes && lines[i].find(s.value) != std::string_view::npos) {
        out.hits.push_back({i + 1, "known secret from " + s.source});
      }
    }
  }
  if (auto whole = parse_json_strict(text)) {
    find_members(*whole, lines.size() == 1 ? 1 : 0, out.hits);
    return out;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto record = parse_json_strict(lines[i])) find_members(*record, i + 1, out.hits);
  }
  return out;
}

}  // namespace morvat
