#pragma once
// Signature checks of update packages, in the minisign formats.
//
// The channel's key is the base64 of a whole minisign public key file ("untrusted comment: ..."
// then the key line: "Ed", an 8-byte key id, the 32-byte Ed25519 key). A manifest's signature is
// the base64 of a whole .minisig file: an untrusted comment, the signature line ("ED", the key
// id, a 64-byte Ed25519 signature of the BLAKE2b-512 hash of the package), the trusted comment
// and the global signature (Ed25519 over the signature and the trusted comment's text).
// A package passes only when the key ids are equal, the algorithm is "ED" (the legacy "Ed",
// a signature of the raw file, is refused) and both signatures hold.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvat {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

// Reads the channel's key. Errors are texts for "update server: {e}".
Result<MinisignKey, std::string> parse_minisign_key(std::string_view base64_of_pub_file);

// Checks `package` against `base64_of_minisig` and `key`. Errors are texts for
// "update server: {e}".
Status<std::string> verify_minisign(std::string_view package, std::string_view base64_of_minisig,
                                    const MinisignKey& key);

}  // namespace morvat
