#pragma once
// The checks every proxied back-end request passes before anything leaves the machine.
// Pure functions: no I/O, no state. A refused request has no effect at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

enum class ApiMethod { Get, Post, Put, Delete };
const char* api_method_text(ApiMethod m);

// What the page asked for, as decoded from its argument record.
struct ApiRequest {
  std::string method;
  std::string path;                  // below the API root, query included
  std::optional<std::string> body;   // absent: no body; "" is a body
};

// A request that passed every rule; `path` is the page's text, unchanged.
struct AcceptedRequest {
  ApiMethod method;
  std::string path;
  std::optional<std::string> body;
};

inline constexpr size_t kMaxApiPathBytes = 2048;
// The largest request body the proxy forwards (64 KiB). The one statement of this limit: the
// outbox's push limit (core/store/outbox.hpp) is derived from it.
inline constexpr uint64_t kMaxRequestBodyBytes = 65536;
inline constexpr uint64_t kMaxResponseBodyBytes = 1048576;
inline constexpr size_t kMethodMessageChars = 16;

// Applies the rules in their fixed order and reports the first that fails: the method, the
// path's length, bytes and shape, its percent escapes, then the query, then the body size.
Result<AcceptedRequest, CoreError> check_api_request(const ApiRequest& request);

// The bytes written as %XX escapes in `text`, in order; every other byte is skipped.
// Fails with "truncated percent escape" or "bad percent escape" (the reason text only).
Result<std::string, std::string> decode_percent_escapes(std::string_view text);

// Every byte an ASCII letter or digit or one of !#$%&'*+-.^_|~`. The empty text passes.
bool is_http_token(std::string_view text);

}  // namespace morvat
