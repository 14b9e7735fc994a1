/*
 * Compares scheme and host byte for byte, ignoring the port.
 */
#include "desktop/app_origin.hpp"

namespace morvat {

bool is_app_url(const ParsedUrl& url) {
  return url.scheme == kAppScheme && url.host == kAppHost;
}

}  // namespace morvat
