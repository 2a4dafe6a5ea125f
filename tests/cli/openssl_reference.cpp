/*
 * Derives Ed25519 public keys, checks Ed25519 signatures and computes SHA-256 digests with
 * OpenSSL, giving tests expected values that do not come from the program under test. Key
 * derivation throws when OpenSSL fails, while verification answers false for a malformed key as
 * for a bad signature.
 */
#include "cli/openssl_reference.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace varnel::cli::testing {
namespace {

// OpenSSL takes unsigned bytes. The pointer is borrowed from the view and is not null-terminated,
// so its size must be passed along with it.
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Ctx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string openssl_public_key(std::string_view seed) {
  // The actual size is handed over, so OpenSSL rejects a seed that is not 32 bytes and the null
  // check below turns that into an exception.
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()), EVP_PKEY_free);
  if (!key) throw std::runtime_error("EVP_PKEY_new_raw_private_key");
  std::string out(32, '\0');
  // In and out: the buffer's capacity going in, the number of bytes written coming back.
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != 32)
    throw std::runtime_error("EVP_PKEY_get_raw_public_key");
  return out;
}

bool openssl_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(public_key), public_key.size()), EVP_PKEY_free);
  if (!key) return false;
  Ctx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; OpenSSL supports it only through the
  // one-shot call below.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Compared with 1 because OpenSSL can also return a negative value on error, which would
  // otherwise convert to true.
  return EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

std::string openssl_sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes(data), data.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High four bits first, so 0xa3 gives "a3".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace varnel::cli::testing
