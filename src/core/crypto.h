#pragma once
// The canonical byte form of JSON (RFC 8785), the digest (SHA-256) and the signature check (Ed25519 by
// the ZIP 215 rules) that every hash, signature and verdict of the system goes through. Pure functions:
// no state, no files, no output.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ed25519.h"
#include "platform/json/document.h"
#include "platform/json/value.h"

namespace varnel::crypto {

using Digest = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// The Ed25519 verifier's reason texts.
inline constexpr std::string_view kMalformedSecretKey = "Malformed secret key encoding.";
inline constexpr std::string_view kMalformedPublicKey = "Malformed public key encoding.";
inline constexpr std::string_view kInvalidSignature = "Invalid signature.";
inline constexpr std::string_view kInvalidLength = "Invalid length when parsing byte slice.";

// The JSON writer's reason texts.
inline constexpr std::string_view kNonFiniteNumber = "NaN and +/-Infinity are not permitted in JSON";
inline constexpr std::string_view kUnparsableNumber = "Cannot parse str to f64";

class CryptoError {
 public:
  enum class Kind { Serialization, Ed25519, VerificationFailed, EcdsaKey };

  static CryptoError serialization(std::string writer_message) {
    return {Kind::Serialization, std::move(writer_message)};
  }
  static CryptoError ed25519(std::string_view reason) { return {Kind::Ed25519, std::string(reason)}; }
  static CryptoError verification_failed() { return {Kind::VerificationFailed, {}}; }
  static CryptoError ecdsa_key(std::string message) { return {Kind::EcdsaKey, std::move(message)}; }

  Kind kind() const noexcept { return kind_; }
  // "serialization error: {source}", "ed25519 error: {source}", "signature verification failed",
  // "ecdsa p-384 key/signature error: {message}".
  std::string to_string() const;
  // Serialization and Ed25519 carry their source's text; the others have no source.
  std::vector<std::string> sources() const;
  friend bool operator==(const CryptoError&, const CryptoError&) = default;

 private:
  CryptoError(Kind k, std::string detail) : kind_(k), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

std::expected<std::string, CryptoError> canonical_json(const json::Value& value);
// The same for a document read for canonicalisation: the bytes, or the error, that the Value read from
// the same text gives.
std::expected<std::string, CryptoError> canonical_json(const json::Document& doc);
// The SHA-256 of a document's canonical text, taken as the text is written: it is never held whole.
std::expected<Digest, CryptoError> canonical_json_sha256(const json::Document& doc);

Digest sha256_digest(std::string_view bytes);
// The bare digest text: 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);
std::array<std::uint8_t, 64> sha512_digest(std::string_view bytes);
// HMAC-SHA256 (RFC 2104) with a key of any length, the empty key included.
Digest hmac_sha256(std::string_view key, std::string_view message);
// Constant-time comparison; texts of different lengths differ.
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

// A 32-byte public key together with the curve point it decodes to.
class VerifyingKey {
 public:
  // Fails with Ed25519 "Invalid length when parsing byte slice." when `bytes` is not 32 long and with
  // Ed25519 "Malformed public key encoding." when the bytes decode to no point.
  static std::expected<VerifyingKey, CryptoError> from_bytes(std::string_view bytes);

  const std::array<std::uint8_t, 32>& bytes() const noexcept { return bytes_; }
  const ed25519::Point& point() const noexcept { return point_; }
  bool has_small_order() const { return ed25519::has_small_order(point_); }

 private:
  std::array<std::uint8_t, 32> bytes_{};
  ed25519::Point point_{};
};

// A signing key made from a 32-byte seed (RFC 8032). The seed is wiped when the key goes.
class SigningKey {
 public:
  static SigningKey from_seed(std::span<const std::uint8_t, 32> seed);
  // Fails with Ed25519 "Invalid length when parsing byte slice." when `seed` is not 32 bytes.
  static std::expected<SigningKey, CryptoError> from_seed_bytes(std::string_view seed);
  SigningKey(const SigningKey&);
  SigningKey& operator=(const SigningKey&);
  ~SigningKey();

  const std::array<std::uint8_t, 32>& public_key() const noexcept { return public_key_; }
  // Deterministic pure Ed25519 (no context, no prehash).
  Signature sign(std::string_view message) const;

 private:
  SigningKey() = default;
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> public_key_{};
};

// The ZIP 215 check. Ed25519 "Invalid length when parsing byte slice." for a signature that is not 64
// bytes; VerificationFailed for every other rejection.
std::expected<void, CryptoError> ed25519_verify(const VerifyingKey& key, std::string_view message,
                                                std::string_view signature);

// Bytes viewed as text and back, for the many places that keep bytes in std::string.
inline std::string_view as_chars(std::span<const std::uint8_t> bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace varnel::crypto
