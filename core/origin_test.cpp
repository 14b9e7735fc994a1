/*
 * Pins down which origins validate_origin accepts, the exact text it returns, and the reason it
 * gives for each kind of refusal. The accepted and refused cases are tables of input and expected
 * text; the host length limit is built up separately.
 */
#include "core/origin.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(ValidateOriginTest, AcceptsBareHttpsOriginsLowered) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://API.Example.COM", "https://api.example.com"},
      {"https://api.example.com:8443", "https://api.example.com:8443"},
      {"https://127.0.0.1:443", "https://127.0.0.1:443"},
      {"https://localhost", "https://localhost"},
  };
  for (const auto& [in, out] : cases) {
    auto r = validate_origin(in);
    // A refusal ends the test here, since the next line reads the value, which only an accepted
    // origin has.
    ASSERT_TRUE(r.ok()) << in;
    EXPECT_EQ(*r, out);
  }
}

TEST(ValidateOriginTest, RefusesWithTheFirstFailingReason) {
  const char* scheme = "scheme must be https";
  const char* shape = "origin must be scheme://host[:port] only";
  const char* port = "invalid port";
  const char* host = "invalid host";
  const char* http = "plain http is only allowed for a local development server";
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://example.com", scheme},
      {"https:/", scheme},  // shorter than 7 bytes
      {"", scheme},
      {"https://", shape},
      {"http://", shape},
      {"https://example.com/", shape},
      {"https://example.com/api", shape},
      {"https://example.com?x=1", shape},
      {"https://example.com#f", shape},
      {"https://user@example.com", shape},
      {"https://example.com\\x", shape},
      {"https://example.com:0", port},
      {"https://example.com:65536", port},
      {"https://example.com:", port},
      {"https://example.com:+443", port},
      {"https://example.com:123456", port},
      {"https://:443", host},
      {"https://.example.com", host},
      {"https://example.com.", host},
      {"https://-example.com", host},
      {"https://example-", host},
      {"https://exa..mple.com", host},
      {"https://under_score.com", host},
      {"https://[::1]:443", host},
      {"https://b\xC3\xA4r.com", host},
      {"https://a:b:443", host},  // the last colon starts the port
      {"http://localhost", http},
      {"http://127.0.0.1:8080", http},
      {"http://example.com/x", shape},  // shape is checked before the http refusal
  };
  for (const auto& [in, reason] : cases) {
    auto r = validate_origin(in);
    ASSERT_FALSE(r.ok()) << in;
    // Compared after conversion to the IPC error, so the code and the message prefix are checked
    // together with the reason.
    EXPECT_EQ(ipc_error_from_core(r.error()),
              (IpcError{"API_ORIGIN_REJECTED", std::string("API origin rejected: ") + reason}))
        << in;
  }
}

TEST(ValidateOriginTest, HostOf253BytesIsTheLimit) {
  std::string label(63, 'a');
  // Three labels of 63, three dots and one of 61 make 189 + 3 + 61 = 253. The extra "c" below
  // lengthens the last label to only 62, so the total alone causes the refusal.
  std::string host = label + "." + label + "." + label + "." + std::string(61, 'b');  // 253
  ASSERT_EQ(host.size(), 253u);
  EXPECT_TRUE(validate_origin("https://" + host).ok());
  EXPECT_FALSE(validate_origin("https://" + host + "c").ok());
}

}  // namespace
}  // namespace morvat
