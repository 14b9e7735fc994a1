/*
 * Parses semantic versions and orders them. parse_semver cuts off the build metadata, then the
 * pre-release, and needs exactly three numbers in what remains; it returns nothing at the first
 * broken rule. compare_semver relies on those rules, above all on numeric identifiers having no
 * leading zeros. Build metadata is checked but not stored, so it cannot affect the order.
 */
#include "updates/semver.hpp"

#include <charconv>

namespace morvat {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Identifier characters: [0-9A-Za-z-].
bool is_ident(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<uint64_t> number(std::string_view s) {
  // A lone "0" is allowed, "01" is not.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number beyond 64 bits is reported by from_chars and refused, not wrapped.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept so that callers can refuse them: "a..b" gives "a", "" and "b", and an
// empty text gives one empty piece, which is why "1.0.0-" fails.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  std::string_view core = text, pre, build;
  bool has_build = false, has_pre = false;
  // The plus goes first because build metadata may contain a dash: in "1.0.0+x-y" a search for the
  // dash first would make "y" a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  SemVer v;
  auto ma = number(parts[0]), mi = number(parts[1]), pa = number(parts[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  if (has_pre) {
    for (auto id : split(pre, '.')) {
      if (!is_ident(id)) return std::nullopt;
      // "01" is refused, while "0a" passes because it is not all digits.
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.prerelease.emplace_back(id);
    }
  }
  if (has_build) {
    // Leading zeros are allowed here, so "1.0.0+001" is valid.
    for (auto id : split(build, '.'))
      if (!is_ident(id)) return std::nullopt;
  }
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release is above any of its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  // The first difference decides: for "beta.2" and "beta.11" the first identifiers are equal, then
  // "2" is shorter than "11" and sorts below it.
  for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Numeric identifiers have no leading zeros, so length orders them first.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers sort below alphanumeric ones
    } else if (x != y) {
      // Compared by character code, so capitals sort before small letters.
      return x < y ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list is higher: "alpha" is below "alpha.1".
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace morvat
