#pragma once
// What the app origin answers for a path: the asset, a fallback page, or not found. Pure: the
// scheme handler of the desktop program turns the answer into a reply.
#include <functional>
#include <string>
#include <string_view>

#include "desktop/asset_table.hpp"

namespace morvat {

// The pages' content-security policy. Qt 6.4 cannot set response headers on a custom scheme,
// so the policy travels as a <meta http-equiv> element placed first in the page's head.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; img-src 'self' data: "
    "blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; frame-ancestors 'self'";

struct AssetReply {
  int status = 200;        // 200, or 404 when even "/index.html" is missing
  std::string mime;        // "text/html", "text/javascript", ...
  std::string body;
};

// Debug lines about fallbacks, errors about a missing main page.
struct AssetLog {
  std::function<void(const std::string&)> debug;
  std::function<void(const std::string&)> error;
};

// `path` is the request's path on the app origin, without query or fragment ("/" for the root).
AssetReply serve_asset(const AssetTable& table, std::string_view path, const AssetLog& log);

// The media type of a file: from its content where that is recognisable, else its extension.
std::string asset_media_type(std::string_view key, std::string_view content);

// The page with the policy as the first element of its head: the configured directives except
// frame-ancestors (which a meta element cannot carry: the engine ignores it there and reports
// an error on every load; nothing can frame the app origin's pages anyway, since no webview
// navigates off it), plus script-src 'self'.
std::string with_policy_meta(std::string_view html);

// The policy as the meta element carries it.
std::string policy_for_meta();

}  // namespace morvat
