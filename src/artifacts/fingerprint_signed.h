#pragma once
// The fingerprint-signed convention of intent declarations, policy documents and lifecycle records: the
// document names its key only by fingerprint (`signer_key_id`), and the Ed25519 signature covers the
// SHA-256 of the document's canonical JSON with `signature` blanked, not the JSON itself. A verifier
// must therefore be handed the key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto.h"
#include "platform/json/value.h"

namespace varnel::fingerprint_signed {

enum class SignedKind : std::uint8_t {
  IntentDeclaration,  // detected: has `declaration_id`
  PolicyDocument,     // detected: has both `content_hash` and `rules`
  LifecycleStage,     // never detected; chosen by the caller
  LifecycleWitness,   // never detected; chosen by the caller
};

class FingerprintSignedError {
 public:
  enum class Kind : std::uint8_t { SignerMismatch, Malformed, SignatureInvalid, ContentHashMismatch };

  static FingerprintSignedError signer_mismatch(std::string compared, std::string fingerprint) {
    return {Kind::SignerMismatch, std::move(compared), std::move(fingerprint)};
  }
  static FingerprintSignedError malformed(std::string text) { return {Kind::Malformed, std::move(text), {}}; }
  static FingerprintSignedError signature_invalid() { return {Kind::SignatureInvalid, {}, {}}; }
  static FingerprintSignedError content_hash_mismatch(std::string declared, std::string recomputed) {
    return {Kind::ContentHashMismatch, std::move(declared), std::move(recomputed)};
  }

  Kind kind() const noexcept { return kind_; }
  // The Malformed text, the compared signer part, or the declared content hash.
  const std::string& detail() const noexcept { return first_; }
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }
  friend bool operator==(const FingerprintSignedError&, const FingerprintSignedError&) = default;

 private:
  FingerprintSignedError(Kind k, std::string first, std::string second)
      : kind_(k), first_(std::move(first)), second_(std::move(second)) {}
  Kind kind_;
  std::string first_;
  std::string second_;
};

// The Malformed texts.
inline constexpr std::string_view kNotAnObject = "not a JSON object";
inline constexpr std::string_view kWitnessNotVerifiable =
    "lifecycle_witness signatures cover an external payload; verify the signed payload directly, not the receipt";
inline constexpr std::string_view kSignerKeyIdMissing = "signer_key_id missing";
inline constexpr std::string_view kContentHashMissing = "content_hash missing";
inline constexpr std::string_view kSignatureMissing = "signature missing or blank";
inline constexpr std::string_view kSignatureNotBase64 = "signature not base64: ";
inline constexpr std::string_view kNotDetectable =
    "not a structurally-detectable fingerprint-signed kind; use sign_with_kind";

// Which convention a value's members call for; only member presence counts.
std::optional<SignedKind> detect_for_signing(const json::Value& value);

// The first 16 lowercase hexadecimal characters of the SHA-256 of the 32 public-key bytes.
std::string key_fingerprint(const crypto::SigningKey& key);
std::string key_fingerprint(const crypto::VerifyingKey& key);

// SHA-256 of the canonical JSON of a copy with `signature` set to "".
std::expected<crypto::Digest, FingerprintSignedError> signable_digest(const json::Value& value);

// "sha256:" and the hex SHA-256 of the canonical JSON of a copy with `content_hash` and `signature` set to "".
std::expected<std::string, FingerprintSignedError> policy_content_hash(const json::Value& value);

// A new signed document; the argument is left unchanged. Only Malformed can occur.
std::expected<json::Value, FingerprintSignedError> sign_with_kind(const json::Value& value, SignedKind kind,
                                                                  const crypto::SigningKey& key);
// sign_with_kind with the detected kind; an undetectable value is Malformed.
std::expected<json::Value, FingerprintSignedError> sign(const json::Value& value, const crypto::SigningKey& key);

std::expected<void, FingerprintSignedError> verify(const json::Value& value, SignedKind kind,
                                                   const crypto::VerifyingKey& key);

}  // namespace varnel::fingerprint_signed
