/*
 * Checks parse_manifest on manifests written inline. One test reads good manifests and looks at
 * which object supplied the url and signature; the other runs a table of refused texts, each with
 * the error it must give.
 */
#include "updates/manifest.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(Manifest, TakesThePlatformEntryBeforeTheTopLevel) {
  auto r = parse_manifest(R"({"version":"0.3.3","notes":"n","pub_date":"2026-01-01T00:00:00Z",
    "url":"https://top/p.zip","signature":"top",
    "platforms":{"windows-x86_64":{"url":"https://w","signature":"w"},
                 "linux-x86_64":{"url":"https://l/p.zip","signature":"l"}}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "0.3.3");
  EXPECT_EQ(r->notes, "n");
  EXPECT_EQ(r->url, "https://l/p.zip");
  EXPECT_EQ(r->signature, "l");

  // Here "platforms" holds only the Windows entry, so the lookup of kUpdatePlatform finds nothing
  // and the top level supplies the url.
  auto top = parse_manifest(R"({"version":"1.0.0","url":"https://top/p.zip","signature":"s",
    "platforms":{"windows-x86_64":{"url":"https://w","signature":"w"}}})");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->url, "https://top/p.zip");
  EXPECT_EQ(top->notes, std::nullopt);  // absent notes are null
}

TEST(Manifest, RefusesWhatTheCheckCannotUse) {
  // `error` is only a fragment, since the parser's own detail follows "the manifest is not valid
  // JSON". In the last case the top level has a signature, yet the platform entry without one is
  // still refused.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[]", "the manifest is not a JSON object"},
      {"{", "the manifest is not valid JSON"},
      {R"({"version":"1.0.0","version":"2.0.0","url":"https://u","signature":"s"})", "the manifest is not valid JSON"},
      {R"({"url":"https://u","signature":"s"})", "the manifest has no version"},
      {R"({"version":"v1.0.0","url":"https://u","signature":"s"})", "is not a semantic version"},
      {R"({"version":1,"url":"https://u","signature":"s"})", "\"version\" is not a text"},
      {R"({"version":"1.0.0","notes":5,"url":"https://u","signature":"s"})", "\"notes\" is not a text"},
      {R"({"version":"1.0.0","signature":"s"})", "no download URL for linux-x86_64"},
      {R"({"version":"1.0.0","url":"https://u"})", "no signature for linux-x86_64"},
      {R"({"version":"1.0.0","url":"https://u","signature":"s","platforms":{"linux-x86_64":{"url":"https://l"}}})",
       "no signature for linux-x86_64"},
  };
  for (const auto& c : cases) {
    auto r = parse_manifest(c.text);
    // A text that parses ends the test here, because r.error() below needs a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.text << " -> " << r.error();
  }
}

}  // namespace
}  // namespace morvat
