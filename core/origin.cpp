/*
 * Checks the two kinds of address text that the program takes: a bare origin, which is returned
 * lowered or refused with a reason, and a full https URL, which gets a plain yes or no. The origin
 * check splits the authority at its last colon and passes the parts to the port and host helpers,
 * and its first failing step decides the reason.
 */
#include "core/origin.hpp"

#include "core/text.hpp"

namespace morvat {

namespace {

bool valid_port(std::string_view p) {
  // Five digits at most keep value under 100000, so it cannot overflow before the range test.
  if (p.empty() || p.size() > 5) return false;
  unsigned value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool valid_host(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  auto edge = [](char c) { return c == '.' || c == '-'; };
  if (edge(h.front()) || edge(h.back())) return false;
  // Two dots in a row would mean an empty label between them.
  return h.find("..") == std::string_view::npos;
}

}  // namespace

Result<std::string, CoreError> validate_origin(std::string_view text) {
  std::string lowered = lowercase_ascii_text(text);
  std::string_view s = lowered;

  bool secure;
  std::string_view authority;
  if (s.size() >= 8 && s.substr(0, 8) == "https://") {
    secure = true;
    authority = s.substr(8);
  } else if (s.size() >= 7 && s.substr(0, 7) == "http://") {
    secure = false;
    authority = s.substr(7);
  } else {
    return err(CoreError::api_origin_rejected("scheme must be https"));
  }

  if (authority.empty() || authority.find_first_of("/?#@\\") != std::string_view::npos) {
    return err(CoreError::api_origin_rejected("origin must be scheme://host[:port] only"));
  }

  std::string_view host = authority;
  // With "a:b:443" the port is 443 and the host "a:b", which valid_host then refuses for its
  // colon.
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    if (!valid_port(authority.substr(colon + 1))) {
      return err(CoreError::api_origin_rejected("invalid port"));
    }
    host = authority.substr(0, colon);
  }
  if (!valid_host(host)) return err(CoreError::api_origin_rejected("invalid host"));

  // Tested last, so a malformed http origin is refused for its shape, port or host first.
  if (!secure) {
    return err(CoreError::api_origin_rejected(
        "plain http is only allowed for a local development server"));
  }
  return lowered;
}

bool is_https_url(std::string_view text) {
  std::string url(text);
  auto colon = url.find("://");
  if (colon == std::string::npos) return false;
  if (lowercase_ascii_text(url.substr(0, colon)) != "https") return false;
  std::string rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  // User information ends at the last '@'; what follows must start with a host, not with a port's
  // colon.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority[0] == ':') return false;
  // The whole URL is scanned, path and query included. The cast keeps bytes from 0x80 up from
  // counting as negative, and so as blanks, where char is signed.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace morvat
