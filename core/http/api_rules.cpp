#include "core/http/api_rules.hpp"

#include "core/text.hpp"

namespace morvat {

namespace {

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_path_char(unsigned char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == '/';
}
bool is_query_char(unsigned char c) {
  if (is_alnum(c)) return true;
  switch (c) {
    case '!': case '$': case '%': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case '-': case '.': case ':': case ';': case '=': case '_': case '~':
      return true;
    default:
      return false;
  }
}

bool has_dot_segment(std::string_view path) {
  if (path.find("..") != std::string_view::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == ".") return true;
    start = end + 1;
  }
  return false;
}

CoreError path_rejected(std::string_view reason) { return CoreError::api_path_rejected(reason); }

}  // namespace

const char* api_method_text(ApiMethod m) {
  switch (m) {
    case ApiMethod::Get: return "GET";
    case ApiMethod::Post: return "POST";
    case ApiMethod::Put: return "PUT";
    case ApiMethod::Delete: return "DELETE";
  }
  return "GET";
}

bool is_http_token(std::string_view text) {
  for (unsigned char c : text) {
    if (is_alnum(c)) continue;
    switch (c) {
      case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
      case '-': case '.': case '^': case '_': case '|': case '~': case '`':
        continue;
      default:
        return false;
    }
  }
  return true;
}

Result<std::string, std::string> decode_percent_escapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return err(std::string("truncated percent escape"));
    unsigned char hi = text[i + 1], lo = text[i + 2];
    if (!is_hex(hi) || !is_hex(lo)) return err(std::string("bad percent escape"));
    out.push_back(static_cast<char>(hex_value(hi) * 16 + hex_value(lo)));
    i += 2;
  }
  return out;
}

Result<AcceptedRequest, CoreError> check_api_request(const ApiRequest& req) {
  // Only the four methods the back end serves; anything else (TRACE, CONNECT, a lower-case or
  // padded name) never reaches the transport.
  ApiMethod method;
  if (req.method == "GET") method = ApiMethod::Get;
  else if (req.method == "POST") method = ApiMethod::Post;
  else if (req.method == "PUT") method = ApiMethod::Put;
  else if (req.method == "DELETE") method = ApiMethod::Delete;
  else return err(CoreError::api_method_rejected(truncate_chars(req.method, kMethodMessageChars)));

  const std::string_view whole = req.path;
  // No empty path, and none long enough to burden a server or a log line.
  if (whole.empty() || whole.size() > kMaxApiPathBytes)
    return err(path_rejected("path is empty or longer than 2048 bytes"));
  // Printable ASCII only: no control character to split the request line or a header, no
  // byte the server might decode differently from us.
  for (unsigned char c : whole)
    if (c < 0x20 || c > 0x7E) return err(path_rejected("control or non-ASCII character"));
  // No backslash (read as "/" by some servers), fragment, userinfo ("@" would name another
  // host in a URL) or space.
  if (whole.find_first_of("\\#@ ") != std::string_view::npos)
    return err(path_rejected("backslash, fragment, userinfo or space"));
  // Split at the first "?"; a lone "?" still makes a (present, empty) query.
  const size_t qpos = whole.find('?');
  const std::string_view path = whole.substr(0, qpos);
  const std::optional<std::string_view> query =
      qpos == std::string_view::npos ? std::nullopt
                                     : std::optional<std::string_view>(whole.substr(qpos + 1));
  // Only the health probe or the versioned API: the page cannot reach any other path of the
  // API origin.
  if (!(path == "/health" || (path.size() > 4 && path.substr(0, 4) == "/v1/")))
    return err(path_rejected("path must be /health or start with /v1/"));
  // No empty segment: "//" could be read as the start of another authority ("//evil.example")
  // or slip past a server's path routing.
  if (path.find("//") != std::string_view::npos) return err(path_rejected("empty segment or scheme"));
  // No "." or ".." segment (nor ".." anywhere): the path cannot climb out of /v1/.
  if (has_dot_segment(path)) return err(path_rejected("dot segment"));
  // Only unreserved characters, "/" and "%" in the path: no ";" parameters, no "?"-like
  // characters or quotes a server or proxy might treat specially.
  for (unsigned char c : path)
    if (!is_path_char(c)) return err(path_rejected("character not allowed in path"));
  // Every escape well formed, and none that decodes to a separator, a dot, a "%" (a second
  // decoding round) or a control or non-ASCII byte: an escaped form cannot smuggle in what the
  // rules above keep out.
  auto path_escapes = decode_percent_escapes(path);
  if (!path_escapes) return err(path_rejected(path_escapes.error()));
  for (unsigned char b : *path_escapes) {
    bool separator = b == '#' || b == '%' || b == '.' || b == '/' || b == '?' || b == '\\';
    if (separator || b < 0x20 || b > 0x7E)
      return err(path_rejected("encoded separator, dot or control character"));
  }
  if (query) {
    // One query only: a second "?" would be read differently by different parsers.
    if (query->find('?') != std::string_view::npos)
      return err(path_rejected("more than one query separator"));
    // Only the characters of a form-style query: no quotes, brackets, "<", ">" or "|" that a
    // server or its logs could misread.
    for (unsigned char c : *query)
      if (!is_query_char(c)) return err(path_rejected("character not allowed in query"));
    // Every escape well formed, and none that decodes to a control character (a header or
    // log line split); escaped bytes from 0x80 up are allowed, for non-ASCII search text.
    auto query_escapes = decode_percent_escapes(*query);
    if (!query_escapes) return err(path_rejected(query_escapes.error()));
    for (unsigned char b : *query_escapes)
      if (b < 0x20 || b == 0x7F) return err(path_rejected("encoded control character in query"));
  }
  // No body larger than the back end accepts: it is refused here, before anything is sent.
  if (req.body && req.body->size() > kMaxRequestBodyBytes)
    return err(CoreError::body_too_large(req.body->size(), kMaxRequestBodyBytes));
  return AcceptedRequest{method, req.path, req.body};
}

}  // namespace morvat
