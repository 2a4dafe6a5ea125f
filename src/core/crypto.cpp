// Canonical JSON and its SHA-256, the digests and HMAC-SHA256, Ed25519 keys and signing through OpenSSL (started
// without its configuration file), the ZIP 215 signature check, and the texts of CryptoError.

#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <new>

#include "platform/hex.h"
#include "platform/json/writer.h"

namespace varnel::crypto {
namespace {

const unsigned char* bytes_of(std::string_view s) noexcept { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL fails these only on allocation failure: reported as running out of memory is, by the error
// report and status 1, never by an abort.
[[noreturn]] void openssl_failed() { throw std::bad_alloc(); }

// Called before any OpenSSL interface that fetches an algorithm. OpenSSL would otherwise read its
// configuration file on the first fetch, which costs a millisecond or more a run and lets the
// environment (OPENSSL_CONF) load modules into the process; nothing here needs it.
void start_openssl() {
  static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  if (!started) openssl_failed();
}

// SHA-256 through the low-level interface, which fetches nothing: OpenSSL 3's one-shot SHA256() fetches
// the algorithm first, and a first fetch costs a hundred times what a small digest does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class Sha256 {
 public:
  Sha256() { SHA256_Init(&ctx_); }
  void update(std::string_view bytes) { SHA256_Update(&ctx_, bytes.data(), bytes.size()); }
  Digest finish() {
    Digest d;
    SHA256_Final(d.data(), &ctx_);
    return d;
  }

 private:
  SHA256_CTX ctx_;
};
#pragma GCC diagnostic pop

class Sha256Sink final : public json::CanonicalSink {
 public:
  void consume(std::string_view piece) override { sha_.update(piece); }
  Digest finish() { return sha_.finish(); }

 private:
  Sha256 sha_;
};

CryptoError serialization_error(json::WriteError e) { return CryptoError::serialization(std::move(e.message)); }

}  // namespace

std::string CryptoError::to_string() const {
  switch (kind_) {
    case Kind::Serialization: return "serialization error: " + detail_;
    case Kind::Ed25519: return "ed25519 error: " + detail_;
    case Kind::VerificationFailed: return "signature verification failed";
    case Kind::EcdsaKey: return "ecdsa p-384 key/signature error: " + detail_;
  }
  return {};
}

std::vector<std::string> CryptoError::sources() const {
  if (kind_ == Kind::Serialization || kind_ == Kind::Ed25519) return {detail_};
  return {};
}

std::expected<std::string, CryptoError> canonical_json(const json::Value& value) {
  auto text = json::write_canonical(value);
  if (!text) return std::unexpected(serialization_error(std::move(text.error())));
  return std::move(*text);
}

std::expected<std::string, CryptoError> canonical_json(const json::Document& doc) {
  auto text = json::write_canonical(doc);
  if (!text) return std::unexpected(serialization_error(std::move(text.error())));
  return std::move(*text);
}

std::expected<Digest, CryptoError> canonical_json_sha256(const json::Document& doc) {
  Sha256Sink sink;
  if (auto r = json::write_canonical(doc, sink); !r) return std::unexpected(serialization_error(std::move(r.error())));
  return sink.finish();
}

Digest sha256_digest(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finish();
}

std::string sha256_hex(std::string_view bytes) { return hex::encode(sha256_digest(bytes)); }

std::array<std::uint8_t, 64> sha512_digest(std::string_view bytes) {
  start_openssl();
  std::array<std::uint8_t, 64> d;
  SHA512(bytes_of(bytes), bytes.size(), d.data());
  return d;
}

Digest hmac_sha256(std::string_view key, std::string_view message) {
  start_openssl();
  Digest d;
  unsigned int len = 0;
  // HMAC() takes a null key pointer as "no key"; an empty key must still be a key.
  static constexpr unsigned char kEmpty[1] = {0};
  const unsigned char* key_ptr = key.empty() ? kEmpty : bytes_of(key);
  if (HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()), bytes_of(message), message.size(), d.data(), &len) ==
          nullptr ||
      len != d.size())
    openssl_failed();
  return d;
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::expected<VerifyingKey, CryptoError> VerifyingKey::from_bytes(std::string_view bytes) {
  if (bytes.size() != 32) return std::unexpected(CryptoError::ed25519(kInvalidLength));
  VerifyingKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  auto point = ed25519::decode_point(key.bytes_);
  if (!point) return std::unexpected(CryptoError::ed25519(kMalformedPublicKey));
  key.point_ = *point;
  return key;
}

SigningKey SigningKey::from_seed(std::span<const std::uint8_t, 32> seed) {
  start_openssl();
  SigningKey key;
  std::copy(seed.begin(), seed.end(), key.seed_.begin());
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed_.data(), key.seed_.size());
  if (pkey == nullptr) openssl_failed();
  std::size_t len = key.public_key_.size();
  const int ok = EVP_PKEY_get_raw_public_key(pkey, key.public_key_.data(), &len);
  EVP_PKEY_free(pkey);
  if (ok != 1 || len != key.public_key_.size()) openssl_failed();
  return key;
}

std::expected<SigningKey, CryptoError> SigningKey::from_seed_bytes(std::string_view seed) {
  if (seed.size() != 32) return std::unexpected(CryptoError::ed25519(kInvalidLength));
  return from_seed(std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(seed.data()), 32));
}

SigningKey::SigningKey(const SigningKey&) = default;
SigningKey& SigningKey::operator=(const SigningKey&) = default;
SigningKey::~SigningKey() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

Signature SigningKey::sign(std::string_view message) const {
  start_openssl();
  Signature sig;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed_.data(), seed_.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t len = sig.size();
  const bool ok = pkey != nullptr && ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestSign(ctx, sig.data(), &len, bytes_of(message), message.size()) == 1 && len == sig.size();
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  if (!ok) openssl_failed();
  return sig;
}

std::expected<void, CryptoError> ed25519_verify(const VerifyingKey& key, std::string_view message,
                                                std::string_view signature) {
  if (signature.size() != 64) return std::unexpected(CryptoError::ed25519(kInvalidLength));
  start_openssl();  // the verifier fetches SHA-512
  const auto* sig = reinterpret_cast<const std::uint8_t*>(signature.data());
  const auto* msg = reinterpret_cast<const std::uint8_t*>(message.data());
  if (!ed25519::verify(key.point(), key.bytes(), std::span(msg, message.size()),
                       std::span<const std::uint8_t, 64>(sig, 64)))
    return std::unexpected(CryptoError::verification_failed());
  return {};
}

}  // namespace varnel::crypto
