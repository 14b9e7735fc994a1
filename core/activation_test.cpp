/*
 * Tests the validation rules and the compact JSON form of an activation record. One accepted
 * record serves as the base; each table case changes a copy of it, so a refusal can be traced to
 * that change alone.
 */
#include "core/activation.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

// Leaves tenant_id absent and the label empty, so the unchanged first case also shows that both
// are accepted.
ActivationRecord valid() {
  return {std::nullopt, "b1", "code", "0f8fad5b-d9cb-469f-a165-70867728950e", DeviceKind::Primary,
          ""};
}

TEST(ValidateActivationTest, ChecksInFieldOrder) {
  struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ActivationRecord&);
    const char* message;  // nullptr: accepted
  };
  // Limits are tested from both sides: a label of 200 bytes passes and 201 fails, a branch_code of
  // 128 passes and 129 fails. The device_id cases cover upper case, missing hyphens, a non-hex
  // digit and a misplaced hyphen.
  const Case cases[] = {
      {[](ActivationRecord&) {}, nullptr},
      {[](ActivationRecord& r) { r.device_id = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }, nullptr},
      {[](ActivationRecord& r) { r.label = std::string(200, 'l'); }, nullptr},
      {[](ActivationRecord& r) { r.branch_code = std::string(128, 'c'); }, nullptr},
      {[](ActivationRecord& r) { r.label = std::string(201, 'l'); }, "label is invalid"},
      {[](ActivationRecord& r) { r.label = "a\tb"; }, "label is invalid"},
      {[](ActivationRecord& r) { r.label = "a\nb"; }, "label is invalid"},
      {[](ActivationRecord& r) { r.branch_code = ""; }, "branch_code must be 1..=128 bytes"},
      {[](ActivationRecord& r) { r.branch_code = std::string(129, 'c'); },
       "branch_code must be 1..=128 bytes"},
      {[](ActivationRecord& r) { r.tenant_id = ""; }, "tenant_id must be 1..=128 bytes"},
      {[](ActivationRecord& r) { r.device_id = "0f8fad5bd9cb4f9fa16570867728950e"; },
       "device_id must be a hyphenated UUID"},
      {[](ActivationRecord& r) { r.device_id = "0f8fad5b-d9cb-469f-a165-70867728950g"; },
       "device_id must be a hyphenated UUID"},
      {[](ActivationRecord& r) { r.device_id = "0f8fad5b-d9cb-469f-a16570-867728950e"; },
       "device_id must be a hyphenated UUID"},
      // Several faults: the first in field order is reported.
      {[](ActivationRecord& r) {
         // Three members are broken at once, and the expected message names branch_id because it
         // is checked before the other two.
         r.branch_id = "";
         r.device_id = "x";
         r.label = std::string(300, 'l');
       },
       "branch_id must be 1..=128 bytes"},
  };
  for (const auto& c : cases) {
    ActivationRecord r = valid();
    c.change(r);
    auto s = validate_activation(r);
    if (!c.message) {
      EXPECT_TRUE(s.ok()) << s.error().message();
      continue;
    }
    // ASSERT rather than EXPECT: s.error() below needs a refusal to read.
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error(), CoreError::invalid_input(c.message));
  }
}

// Comparing the whole text pins the member order and the absence of spaces as well as the null.
TEST(ActivationJsonTest, TenantIsWrittenAsNull) {
  EXPECT_EQ(dump_compact(activation_json(valid())),
            R"({"tenant_id":null,"branch_id":"b1","branch_code":"code","device_id":"0f8fad5b-d9cb-469f-a165-70867728950e","device_kind":"primary","label":""})");
}

}  // namespace
}  // namespace morvat
