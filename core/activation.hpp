#pragma once
// The activation record's rules and JSON forms.
//
// Reading (the activation_set argument and activation.json alike): an object with the six
// members in any order, or an array of the six values in order; tenant_id may be absent (object
// form) or null; unknown and repeated members are refused; device_kind is "primary" or
// "secondary" (or the one-key object form); the other members are texts.
#include <string>

#include "core/activation_record.hpp"
#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

template <>
struct EnumSpec<DeviceKind> {
  static constexpr std::string_view name = "DeviceKind";
  static constexpr std::pair<std::string_view, DeviceKind> values[] = {
      {"primary", DeviceKind::Primary}, {"secondary", DeviceKind::Secondary}};
};
template <>
struct RecordSpec<ActivationRecord> {
  static constexpr std::string_view name = "ActivationRecord";
  static constexpr auto fields = std::make_tuple(
      field("tenant_id", &ActivationRecord::tenant_id),
      field("branch_id", &ActivationRecord::branch_id),
      field("branch_code", &ActivationRecord::branch_code),
      field("device_id", &ActivationRecord::device_id),
      field("device_kind", &ActivationRecord::device_kind), field("label", &ActivationRecord::label));
};

inline constexpr size_t kMaxLabelBytes = 200;

// Checks in this order, the first refusal answered (INVALID_INPUT): tenant_id when present,
// branch_id and branch_code (check_identifier); device_id ("device_id must be a hyphenated
// UUID"); label (at most 200 bytes, no control character: "label is invalid").
Status<CoreError> validate_activation(const ActivationRecord& r);

// INVALID_INPUT "{field} must be a hyphenated UUID" unless is_hyphenated_uuid holds.
Status<CoreError> check_uuid_field(std::string_view field, std::string_view value);

// Whether any code point of the UTF-8 text is a control character (an invalid byte counts).
bool contains_control_character(std::string_view text);

// The record as a compact JSON object, members in field order, tenant_id null when absent.
Json activation_json(const ActivationRecord& r);

// activation.json's exact text: "{", one member a line indented by two spaces, "}" with no
// line feed after it; non-ASCII written as UTF-8.
std::string activation_file_text(const ActivationRecord& r);

// Reads activation.json's text: strict JSON, the record rules, then validate_activation. The
// error is the reader's or the check's message.
Result<ActivationRecord, std::string> read_activation_text(std::string_view text);

}  // namespace morvat
