#pragma once
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace morvat {

// Accepts only a bare https origin "https://host[:port]" and answers it with its ASCII letters
// lowered (a given port is kept, none is added). Refusals are API_ORIGIN_REJECTED with the
// reason of the first failing step, in this order: "scheme must be https", "origin must be
// scheme://host[:port] only", "invalid port", "invalid host", "plain http is only allowed for a
// local development server" (every http origin, whatever its host).
Result<std::string, CoreError> validate_origin(std::string_view text);

// An absolute URL whose scheme (in any letter case) is https, that names a host and holds no
// blank or control character. Used for the update channel's endpoint and download URLs.
bool is_https_url(std::string_view url);

}  // namespace morvat
