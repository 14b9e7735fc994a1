#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) read strictly: no leading "v", no
// leading zeros in numeric parts, no empty identifiers. Ordered by semantic-version precedence:
// build metadata is ignored, a pre-release sorts before its release.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvat {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, none for a release
};

std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0, >0 by precedence.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace morvat
