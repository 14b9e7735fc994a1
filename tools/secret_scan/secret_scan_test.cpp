#include "secret_scan.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

const std::vector<KnownSecret> kSecrets = {{"0123456789abcdef0123456789abcdef", "sessions.json"},
                                           {"1234", "too short to look for"}};

std::vector<size_t> hit_lines(std::string_view text) {
  std::vector<size_t> out;
  for (const auto& h : scan_text(text, kSecrets).hits) out.push_back(h.line);
  return out;
}

TEST(SecretScanTest, FindsKnownSecretsAndUnredactedSecretMembers) {
  struct Case {
    const char* text;
    std::vector<size_t> lines;
  } cases[] = {
      // clean: redacted members, a short known secret as plain text, names that are not secret
      {"{\"level\":\"INFO\",\"pin\":\"[REDACTED]\",\"msg\":\"pin 1234 typed\"}\n{\"tokens\":3}\n", {}},
      {"plain line\nsession 0123456789abcdef0123456789abcdef leaked\n", {2}},
      // a log's JSON lines: the member at any depth, and inside a JSON text in a string
      {"{\"a\":1}\n{\"args\":{\"staff_pin\":\"4321\"}}\n", {2}},
      {"{\"body\":\"{\\\"password\\\":\\\"x\\\"}\"}\n", {1}},
      {"{\"Set-Cookie\":null}\n", {1}},
      // a whole-file report: the member's line is not known
      {"{\n  \"settings\": {\n    \"apiKey\": \"k\"\n  }\n}", {0}},
      {"{\n  \"secret\": \"[REDACTED]\"\n}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hit_lines(c.text), c.lines) << c.text;
}

TEST(SecretScanTest, CountsLinesAndNeverShowsTheSecret) {
  auto r = scan_text("a\nb 0123456789abcdef0123456789abcdef\nc", kSecrets);
  EXPECT_EQ(r.lines, 3u);
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].what, "known secret from sessions.json");
}

}  // namespace
}  // namespace morvat
