/*
 * Checks key reading and package verification with key pairs and signatures made by the test
 * fixtures. A good signature is made first and must pass; the refused cases then alter the
 * package, the signer or the signature file, and each must fail with the text of the check that
 * notices it.
 */
#include "updates/minisign.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include "testing/update_fixtures.hpp"

namespace morvat {
namespace {

using testing_support::base64_text;
using testing_support::MinisignKeys;

// Decodes the base64 of a .minisig file, lets `edit` change its text, encodes it again.
template <typename F>
std::string edit_signature(const std::string& b64, F edit) {
  // Decoded data is never longer than its base64, so the input's size is room enough.
  std::string file(b64.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), b64.data(), b64.size(),
                    nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  file.resize(len);
  edit(file);
  return base64_text(file);
}

TEST(Minisign, KeysAreReadFromTheWholePublicKeyFile) {
  MinisignKeys keys;
  // 152 characters hold 112 to 114 bytes, the whole two-line file; the key line alone would be 56
  // characters.
  EXPECT_EQ(keys.public_key_base64.size(), 152u);
  EXPECT_TRUE(parse_minisign_key(keys.public_key_base64));
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
    EXPECT_FALSE(parse_minisign_key(bad)) << bad;
}

TEST(Minisign, OnlyTheSignedPackageWithItsSignedCommentPasses) {
  MinisignKeys keys, other;
  auto key = parse_minisign_key(keys.public_key_base64).value();
  const std::string package = "PK package bytes \x01\x02";
  const std::string signature = keys.sign(package, "release 0.3.3");
  EXPECT_TRUE(verify_minisign(package, signature, key));

  std::string changed = package;
  // One flipped bit keeps the length but changes the hash.
  changed[3] ^= 1;
  struct Case {
    std::string package, signature, error;
  } cases[] = {
      {changed, signature, "the package's signature is invalid"},
      {package, other.sign(package), "signed with another key"},
      {package,
       edit_signature(signature, [](std::string& f) { f.replace(f.find("release 0.3.3"), 13, "release 9.9.9"); }),
       "the trusted comment's signature is invalid"},
      {package, keys.sign(package, "legacy", true), "does not sign a BLAKE2b hash"},
      {package, "%%%", "the signature is not base64"},
      {package, base64_text("untrusted comment: x\n"), "not a minisign signature file"},
  };
  // The edited comment leaves the package's own signature valid, so that case reaches the last
  // check in verify_minisign.
  for (const auto& c : cases) {
    auto v = verify_minisign(c.package, c.signature, key);
    ASSERT_FALSE(v) << c.error;
    EXPECT_NE(v.error().find(c.error), std::string::npos) << v.error();
  }
}

}  // namespace
}  // namespace morvat
