#pragma once
// The app's own origin. The page is served only as morvat://localhost/...; page storage and the
// device key hang on this scheme and host, so neither may ever change.
#include <optional>
#include <string_view>

namespace morvat {

inline constexpr std::string_view kAppScheme = "morvat";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "morvat://localhost";

// A URL as the engine's parser gives it: scheme lower-cased, host as parsed, port if written.
struct ParsedUrl {
  std::string_view scheme;
  std::string_view host;
  std::optional<int> port;
};

// True exactly for the app scheme with the host "localhost" (any port or none); path, query
// and fragment are not looked at. Everything else (other schemes, hosts, about:, data:,
// file:) belongs to someone else.
bool is_app_url(const ParsedUrl& url);

}  // namespace morvat
