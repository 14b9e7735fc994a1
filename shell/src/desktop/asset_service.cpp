/*
 * Turns a request path into a reply. serve_asset looks the path up in the table, walks a fixed
 * list of fallbacks when it is missing, and takes the media type from the bytes and key actually
 * served. Replies of type text/html then pass through with_policy_meta, which inserts the policy
 * built by policy_for_meta; other bodies go out unchanged. Nothing is kept between requests.
 */
#include "desktop/asset_service.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace morvat {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Changes byte for byte and keeps the length, so a position found in the result is also valid in
// the original; with_policy_meta relies on this.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Either log function may be left unset; its lines are then dropped.
void note(const std::function<void(const std::string&)>& f, const std::string& line) {
  if (f) f(line);
}

}  // namespace

// Content signatures come first, so a WebP file without an extension still gets image/webp. The
// extension table ignores case, and its order does not matter between ".woff" and ".woff2",
// because the whole tail has to match.
std::string asset_media_type(std::string_view key, std::string_view content) {
  // Bytes 4 to 7 hold the RIFF length, which varies, so they are skipped. The size check also
  // keeps substr(8, 4) within range.
  if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WEBP")
    return "image/webp";
  if (content.size() >= 4 && content.substr(0, 4) == "wOF2") return "font/woff2";
  if (content.size() >= 4 && content.substr(0, 4) == "wOFF") return "font/woff";
  if (content.size() >= 8 && content.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";

  std::string k = lowered(key);
  struct Kind {
    std::string_view ext, mime;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},       {".htm", "text/html"},
      {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},         {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".map", "application/json"},
      {".webp", "image/webp"},      {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},     {".woff2", "font/woff2"},
      {".woff", "font/woff"},       {".ttf", "font/ttf"},
      {".txt", "text/plain"},       {".wasm", "application/wasm"},
  };
  for (const Kind& kind : kinds)
    if (ends_with(k, kind.ext)) return std::string(kind.mime);
  return "application/octet-stream";
}

// Splits the policy at each semicolon, trims leading spaces and rejoins what is kept. Of the six
// configured directives five remain, and script-src makes six again.
std::string policy_for_meta() {
  std::string out;
  std::string_view rest = kContentSecurityPolicy;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view directive = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
    if (directive.empty() || directive.rfind("frame-ancestors", 0) == 0) continue;
    if (!out.empty()) out += "; ";
    out += directive;
  }
  // No page carries an inline script, so script-src lists the own origin only.
  return out + "; script-src 'self'";
}

std::string with_policy_meta(std::string_view html) {
  std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  meta += policy_for_meta();
  meta += "\">";
  // The search runs on the lowered copy so that "<HEAD>" is found too; the output is cut from the
  // original, whose case stays as it was.
  std::string lower = lowered(html);
  size_t head = lower.find("<head");
  if (head != std::string::npos) {
    size_t close = lower.find('>', head);
    // "<header" is not the head element.
    char after = head + 5 < lower.size() ? lower[head + 5] : '>';
    if (close != std::string::npos && (after == '>' || std::isspace(static_cast<unsigned char>(after)))) {
      std::string out(html.substr(0, close + 1));
      out += meta;
      out += html.substr(close + 1);
      return out;
    }
  }
  // No head element: the meta goes first, before anything that could load a script.
  return meta + std::string(html);
}

AssetReply serve_asset(const AssetTable& table, std::string_view path, const AssetLog& log) {
  std::string key = path.empty() ? std::string("/") : std::string(path);
  if (key == "/") key = "/index.html";

  std::string served = key;
  std::optional<std::string> body = table.lookup(key);
  if (!body) {
    // Without the trailing slash, "/docs/" leads to "/docs/index.html" and not to
    // "/docs//index.html".
    std::string trimmed = ends_with(key, "/") ? key.substr(0, key.size() - 1) : key;
    const std::pair<std::string, std::string> fallbacks[] = {
        {key + ".html", "Asset `" + key + "` not found; fallback to " + key + ".html"},
        {trimmed + "/index.html",
         "Asset `" + key + "` not found; fallback to " + trimmed + "/index.html"},
        {"/index.html", "Asset `" + key + "` not found; fallback to index.html"},
    };
    for (const auto& [candidate, line] : fallbacks) {
      // Logged before the lookup, so the log shows the tries that failed as well as the one that
      // served.
      note(log.debug, line);
      body = table.lookup(candidate);
      if (body) {
        // The media type must follow the file found: "/docs" has no extension, but
        // "/docs/index.html" has.
        served = candidate;
        break;
      }
    }
  }
  if (!body) {
    note(log.error, "asset not found: " + key);
    return AssetReply{404, "text/plain", "not found"};
  }
  AssetReply reply{200, asset_media_type(served, *body), {}};
  // The type is worked out in the line above, before the body may be moved from.
  reply.body = reply.mime == "text/html" ? with_policy_meta(*body) : std::move(*body);
  return reply;
}

}  // namespace morvat
