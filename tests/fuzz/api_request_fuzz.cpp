// check_api_request with method, path and body cut from the input at the first two NUL bytes
// (no NUL: no body); decode_percent_escapes of the whole input. An accepted request has one
// of the four methods, a path of at most 2048 bytes without a control byte, a body of at
// most 65,536 bytes, and keeps the page's path and body unchanged.
#include "core/http/api_rules.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text_of(data, size);

  auto decoded = decode_percent_escapes(input);
  if (decoded) {
    size_t escapes = 0;
    for (char c : input) escapes += c == '%';
    fuzz::require(decoded->size() == escapes, "one decoded byte per escape");
  }

  ApiRequest request;
  const size_t first = input.find('\0');
  request.method = std::string(input.substr(0, first));
  if (first != std::string_view::npos) {
    const std::string_view rest = input.substr(first + 1);
    const size_t second = rest.find('\0');
    request.path = std::string(rest.substr(0, second));
    if (second != std::string_view::npos) request.body = std::string(rest.substr(second + 1));
  }
  auto accepted = check_api_request(request);
  if (!accepted) {
    fuzz::require(!accepted.error().message().empty(), "a refusal without a message");
    return 0;
  }
  const std::string_view method = api_method_text(accepted->method);
  fuzz::require(method == "GET" || method == "POST" || method == "PUT" || method == "DELETE",
                "accepted an unknown method");
  fuzz::require(accepted->path.size() <= kMaxApiPathBytes, "accepted an overlong path");
  for (unsigned char c : accepted->path) {
    fuzz::require(c >= 0x20 && c != 0x7F, "accepted a control byte in the path");
  }
  fuzz::require(accepted->path == request.path, "the accepted path differs from the page's");
  fuzz::require(accepted->body == request.body, "the accepted body differs from the page's");
  fuzz::require(!accepted->body || accepted->body->size() <= kMaxRequestBodyBytes,
                "accepted an overlong body");
  return 0;
}
