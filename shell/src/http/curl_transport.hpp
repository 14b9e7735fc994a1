#pragma once
// HttpTransport over libcurl: https only, certificates verified, no redirects (unless the
// options allow some, to https only), no default
// headers, HTTP/2 where the server offers it, the system's proxy variables honoured.
// Connections, DNS answers and TLS sessions are shared by every exchange of one transport.
#include <memory>

#include "core/result.hpp"
#include "http/transport.hpp"

namespace morvat {

// Fails with the library's text when libcurl cannot be set up.
Result<std::shared_ptr<HttpTransport>, std::string> make_curl_transport(CurlTransportOptions options);

}  // namespace morvat
