#pragma once
// The terminal's identity: which branch it sells for and which registered device it is.
#include <optional>
#include <string>

namespace morvat {

enum class DeviceKind { Primary = 0, Secondary = 1 };

inline const char* device_kind_text(DeviceKind k) {
  return k == DeviceKind::Primary ? "primary" : "secondary";
}

// Members in declaration order; the JSON member names are the field names.
struct ActivationRecord {
  std::optional<std::string> tenant_id;
  std::string branch_id;
  std::string branch_code;
  std::string device_id;  // a hyphenated UUID, kept as received
  DeviceKind device_kind = DeviceKind::Primary;
  std::string label;

  bool operator==(const ActivationRecord&) const = default;
};

}  // namespace morvat
