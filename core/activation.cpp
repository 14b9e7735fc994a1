/*
 * Checks activation records and converts them between JSON text and ActivationRecord. Reading runs
 * strict parsing, then the record reader driven by RecordSpec, then validate_activation, and stops
 * at the first step that refuses. Writing goes through activation_json in both forms, so the
 * compact object and the file text share member names and order. The functions keep no state
 * between calls.
 */
#include "core/activation.hpp"

#include "core/text.hpp"

namespace morvat {

bool contains_control_character(std::string_view text) {
  // The header has no step: the loop relies on next_code_point to move pos past what it read.
  for (size_t pos = 0; pos < text.size();) {
    auto cp = next_code_point(text, pos);
    // The empty result is tested first, so a malformed sequence returns true before cp is
    // dereferenced.
    if (!cp || is_control_code_point(*cp)) return true;
  }
  return false;
}

Status<CoreError> check_uuid_field(std::string_view field, std::string_view value) {
  if (is_hyphenated_uuid(value)) return Unit{};
  return err(CoreError::invalid_input(std::string(field) + " must be a hyphenated UUID"));
}

Status<CoreError> validate_activation(const ActivationRecord& r) {
  // Absent skips the check, but a present empty text is still checked and refused.
  if (r.tenant_id) {
    if (auto s = check_identifier("tenant_id", *r.tenant_id); !s) return s;
  }
  if (auto s = check_identifier("branch_id", r.branch_id); !s) return s;
  if (auto s = check_identifier("branch_code", r.branch_code); !s) return s;
  if (auto s = check_uuid_field("device_id", r.device_id); !s) return s;
  // size() counts bytes, not characters: 100 two-byte characters fill the limit exactly. Testing
  // it first also keeps the scan to at most 200 bytes.
  if (r.label.size() > kMaxLabelBytes || contains_control_character(r.label)) {
    return err(CoreError::invalid_input("label is invalid"));
  }
  return Unit{};
}

Json activation_json(const ActivationRecord& r) {
  Json j = Json::object();
  j["tenant_id"] = r.tenant_id ? Json(*r.tenant_id) : Json(nullptr);
  j["branch_id"] = r.branch_id;
  j["branch_code"] = r.branch_code;
  j["device_id"] = r.device_id;
  j["device_kind"] = device_kind_text(r.device_kind);
  j["label"] = r.label;
  return j;
}

std::string activation_file_text(const ActivationRecord& r) {
  Json j = activation_json(r);
  std::string out = "{\n";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    // Passing the key through dump_compact gives it JSON quotes and escapes, so a line reads like
    // `  "branch_id": "b1"`.
    out += "  " + dump_compact(Json(it.key())) + ": " + dump_compact(it.value());
  }
  out += "\n}";
  return out;
}

Result<ActivationRecord, std::string> read_activation_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return err(std::move(parsed).error());
  auto record = read_json_value<ActivationRecord>(*parsed);
  if (!record) return err(std::move(record).error());
  if (auto s = validate_activation(*record); !s) return err(s.error().message());
  return std::move(record).value();
}

}  // namespace morvat
