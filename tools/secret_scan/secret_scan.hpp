#pragma once
// The secret scan of what the end-to-end suites left (logs, device reports, standard error):
// a known secret anywhere, or a JSON member whose name marks a secret (is_sensitive_key) with
// any value but "[REDACTED]". PINs are too short to look for as text, so they are caught by
// their member's name. Pure: the caller reads the files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvat {

struct KnownSecret {
  std::string value;
  std::string source;  // where it came from, shown in a hit instead of the secret itself
};

struct SecretHit {
  size_t line = 0;   // 1-based; 0 for a member of a JSON text of several lines (a report),
                     // whose line is not known
  std::string what;  // "known secret from {source}" or "member `{name}` is not redacted"
};

struct ScanResult {
  size_t lines = 0;
  std::vector<SecretHit> hits;
};

// Secrets shorter than this are not looked for as text: they would match by chance.
inline constexpr size_t kMinKnownSecretBytes = 8;

// Scans one file's text: each line for every known secret; then the whole text as one JSON
// value (a device report), or else each line as one (a log's JSON lines), for secret members.
ScanResult scan_text(std::string_view text, const std::vector<KnownSecret>& secrets);

}  // namespace morvat
