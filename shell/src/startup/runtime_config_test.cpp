/*
 * Exercises build_runtime_config with hand-made BuiltinConfig values, so the environment and the
 * build's macros do not affect the results. One test covers origin fallback and the update
 * channel, the other the order in which errors are reported.
 */
#include "startup/runtime_config.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(RuntimeConfigTest, OriginsAndUpdateChannel) {
  BuiltinConfig b{"  HTTPS://Api.Example.com ", "   ", "https://default.example", "", ""};
  auto c = build_runtime_config(b, "1.2.3");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->api_origin, "https://api.example.com");
  EXPECT_EQ(c->web_origin, "https://default.example");  // blank: the default origin
  EXPECT_EQ(c->version, "1.2.3");
  EXPECT_FALSE(c->updater.has_value());

  b.update_key = "KEY";
  b.update_endpoint = " ";  // an endpoint without a key (or the reverse) is no channel
  EXPECT_FALSE(build_runtime_config(b, "1")->updater.has_value());
  // The upper-case scheme shows that the https check ignores case.
  b.update_endpoint = "HTTPS://api.example.com/desktop/updates/latest.json";
  EXPECT_TRUE(build_runtime_config(b, "1")->updater.has_value());
}

TEST(RuntimeConfigTest, FirstErrorWins) {
  // Both origins and the endpoint are bad at once; each later step removes the error just reported
  // so that the next one surfaces.
  BuiltinConfig b{"http://api.example.com", "ftp://x", "https://d.example", "http://u.example/x",
                  "KEY"};
  EXPECT_EQ(build_runtime_config(b, "1").error(),
            (IpcError{"INVALID_INPUT", "updater endpoint must be an https URL"}));
  b.update_endpoint = "not a url";
  EXPECT_EQ(build_runtime_config(b, "1").error().code, "INVALID_INPUT");
  // Without a key the endpoint is no longer checked, so the API origin's error comes next.
  b.update_key = "";
  EXPECT_EQ(build_runtime_config(b, "1").error(),
            (IpcError{"API_ORIGIN_REJECTED",
                      "API origin rejected: plain http is only allowed for a local development server"}));
  b.api_origin = "https://ok.example";
  EXPECT_EQ(build_runtime_config(b, "1").error(),
            (IpcError{"API_ORIGIN_REJECTED", "API origin rejected: scheme must be https"}));
}

}  // namespace
}  // namespace morvat
