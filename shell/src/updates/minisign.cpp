/*
 * Reads minisign key and signature files and checks packages against them with libsodium. Both
 * entry points start the library, decode the base64 of the whole file, split it into lines and
 * decode the binary lines again. verify_minisign settles form, algorithm and key id before it
 * hashes the package, then checks the package's signature and last the one over the trusted
 * comment.
 */
#include "updates/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace morvat {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

// Starts the library once per process and keeps the outcome, so a failed start is not tried again.
// sodium_init gives 1 when it was already started, hence `>= 0`.
bool sodium_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  return ok;
}

// Base64 (the standard alphabet, with padding); line breaks and blanks around are ignored.
std::optional<std::string> base64_decode(std::string_view text) {
  // Room for each full group of four characters plus one partial group: 56 characters give 14 * 3
  // + 3 = 45 bytes, and `len` later cuts that to the 42 decoded.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Given `end`, sodium stops at the first character it cannot use and still reports success, so
  // trailing rubbish shows only here.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

// The views point into `text`, which must outlive them. Empty lines at the end are dropped; those
// in between stay and count in the callers' line checks.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Result<MinisignKey, std::string> parse_minisign_key(std::string_view base64_of_pub_file) {
  if (!sodium_ready()) return err(std::string("the signature library could not start"));
  auto file = base64_decode(base64_of_pub_file);
  if (!file) return err(std::string("the update key is not base64"));
  auto lines = lines_of(*file);
  if (lines.size() != 2 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix)
    return err(std::string("the update key is not a minisign public key file"));
  auto raw = base64_decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42, which keeps the copies below within
  // `raw`.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed")
    return err(std::string("the update key is not an Ed25519 minisign key"));
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Status<std::string> verify_minisign(std::string_view package, std::string_view base64_of_minisig,
                                    const MinisignKey& key) {
  if (!sodium_ready()) return err(std::string("the signature library could not start"));
  auto file = base64_decode(base64_of_minisig);
  if (!file) return err(std::string("the signature is not base64"));
  auto lines = lines_of(*file);
  if (lines.size() != 4 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix)
    return err(std::string("the signature is not a minisign signature file"));
  auto sig = base64_decode(lines[1]);
  // 2 + 8 + 64 bytes; the offsets 2 and 10 used below rely on this size.
  if (!sig || sig->size() != 74) return err(std::string("the signature line cannot be read"));
  if (sig->substr(0, 2) != "ED")
    return err(std::string("the signature does not sign a BLAKE2b hash of the package"));
  // Equal ids prove nothing by themselves; the test gives a package signed with another key its
  // own error.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return err(std::string("the package was signed with another key"));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return err(std::string("the trusted comment's signature cannot be read"));

  // The length is part of BLAKE2b's parameters: a shorter hash would not be a prefix of this
  // 64-byte one and could not match.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), bytes(package), package.size(), nullptr, 0);
  const auto* signature = bytes(*sig) + 10;
  if (crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.public_key.data()) != 0)
    return err(std::string("the package's signature is invalid"));

  // The trusted comment is signed together with the signature itself.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_comment += lines[2].substr(kTrustedPrefix.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return err(std::string("the trusted comment's signature is invalid"));
  return Unit{};
}

}  // namespace morvat
