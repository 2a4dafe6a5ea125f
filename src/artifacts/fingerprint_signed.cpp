/*
 * Signs JSON documents with an Ed25519 key and checks such signatures, with the document naming
 * its key by fingerprint alone. Signing and verifying both go through signable_digest, so the two
 * sides hash the same text as long as nothing but `signature` differs. A policy document also
 * carries a hash of its own content, which is filled in before signing and recomputed before the
 * signature is checked. Failures come back as FingerprintSignedError values, and callers'
 * documents are not modified because the work is done on copies.
 */
#include "artifacts/fingerprint_signed.h"

#include <utility>

#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"

namespace varnel::fingerprint_signed {
namespace {

using Error = FingerprintSignedError;

// A value that has no canonical JSON becomes Malformed here, with the serializer's text as the
// detail.
std::expected<crypto::Digest, Error> digest_of(const json::Value& copy) {
  auto text = crypto::canonical_json(copy);
  if (!text) return std::unexpected(Error::malformed(text.error().to_string()));
  return crypto::sha256_digest(*text);
}

// The part of `signer_key_id` a verifier compares: what follows its last ":".
std::string_view compared_part(std::string_view signer_key_id) {
  // Searching from the end drops a prefix that itself has colons: "a:b:0f1e" gives "0f1e". Text
  // ending in ":" gives an empty part, which then fails the fingerprint comparison.
  const std::size_t colon = signer_key_id.rfind(':');
  return colon == std::string_view::npos ? signer_key_id : signer_key_id.substr(colon + 1);
}

std::string fingerprint_of(const std::array<std::uint8_t, 32>& public_key) {
  return v1::key_id_from_bytes(crypto::as_chars(public_key));
}

}  // namespace

std::string FingerprintSignedError::to_string() const {
  switch (kind_) {
    case Kind::SignerMismatch:
      return "signer_key_id " + first_ + " does not match verifying key fingerprint " + second_;
    case Kind::Malformed: return "malformed fingerprint-signed artifact: " + first_;
    case Kind::SignatureInvalid: return "fingerprint-signed signature failed to verify";
    case Kind::ContentHashMismatch:
      return "PolicyDocument content_hash mismatch: expected " + first_ + ", recomputed " + second_;
  }
  return {};
}

std::optional<SignedKind> detect_for_signing(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  // Policy is tested first, so an object with `content_hash`, `rules` and `declaration_id` is
  // signed as a policy document.
  if (value.find("content_hash") != nullptr && value.find("rules") != nullptr) return SignedKind::PolicyDocument;
  if (value.find("declaration_id") != nullptr) return SignedKind::IntentDeclaration;
  return std::nullopt;
}

std::string key_fingerprint(const crypto::SigningKey& key) { return fingerprint_of(key.public_key()); }
std::string key_fingerprint(const crypto::VerifyingKey& key) { return fingerprint_of(key.bytes()); }

std::expected<crypto::Digest, Error> signable_digest(const json::Value& value) {
  if (!value.is_object()) return std::unexpected(Error::malformed(std::string(kNotAnObject)));
  json::Value copy = value;
  // Blanking makes the digest independent of any signature already present, so a signed document
  // can be verified, or signed again, over the same text.
  copy.set("signature", json::Value::string(""));
  return digest_of(copy);
}

std::expected<std::string, Error> policy_content_hash(const json::Value& value) {
  if (!value.is_object()) return std::unexpected(Error::malformed(std::string(kNotAnObject)));
  json::Value copy = value;
  // Both members must be blank: the hash cannot cover itself, and the signature is made after the
  // hash is known.
  copy.set("content_hash", json::Value::string(""));
  copy.set("signature", json::Value::string(""));
  auto digest = digest_of(copy);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return "sha256:" + hex::encode(*digest);
}

std::expected<json::Value, Error> sign_with_kind(const json::Value& value, SignedKind kind,
                                                 const crypto::SigningKey& key) {
  const std::string fingerprint = key_fingerprint(key);
  json::Value doc = value;
  if (kind != SignedKind::LifecycleWitness) {
    if (!doc.is_object()) return std::unexpected(Error::malformed(std::string(kNotAnObject)));
    // This has to come before the content hash, which covers `signer_key_id`; setting it later
    // would make the stored hash stale. Any earlier `signer_key_id` is replaced.
    doc.set("signer_key_id", json::Value::string(fingerprint));
    if (kind == SignedKind::PolicyDocument) {
      auto content_hash = policy_content_hash(doc);
      if (!content_hash) return std::unexpected(std::move(content_hash.error()));
      // Stored before signable_digest runs, because the signature covers the real hash and not a
      // blank.
      doc.set("content_hash", json::Value::string(std::move(*content_hash)));
    }
  }
  // A witness that is not an object is refused here, since it skipped the check above.
  auto digest = signable_digest(doc);
  if (!digest) return std::unexpected(std::move(digest.error()));
  // The signed message is the raw digest bytes, not their hexadecimal text.
  const crypto::Signature signature = key.sign(crypto::as_chars(*digest));
  doc.set("signature", json::Value::string(base64::encode(crypto::as_chars(signature))));
  // A witness signature covers the record as it was handed in, whatever `signer_key_id` it carried then.
  if (kind == SignedKind::LifecycleWitness) doc.set("signer_key_id", json::Value::string(fingerprint));
  return doc;
}

std::expected<json::Value, Error> sign(const json::Value& value, const crypto::SigningKey& key) {
  const std::optional<SignedKind> kind = detect_for_signing(value);
  if (!kind) return std::unexpected(Error::malformed(std::string(kNotDetectable)));
  return sign_with_kind(value, *kind, key);
}

// Checks run from the named signer to the content hash to the signature, and the first failure is
// returned. A document with both a wrong hash and a bad signature therefore reports
// ContentHashMismatch.
std::expected<void, Error> verify(const json::Value& value, SignedKind kind, const crypto::VerifyingKey& key) {
  if (!value.is_object()) return std::unexpected(Error::malformed(std::string(kNotAnObject)));
  if (kind == SignedKind::LifecycleWitness)
    return std::unexpected(Error::malformed(std::string(kWitnessNotVerifiable)));

  const json::Value* signer = value.find("signer_key_id");
  if (signer == nullptr || !signer->is_string())
    return std::unexpected(Error::malformed(std::string(kSignerKeyIdMissing)));
  const std::string_view compared = compared_part(signer->as_string());
  const std::string fingerprint = key_fingerprint(key);
  // The match is exact and case-sensitive, and the error carries the part after the last ":"
  // rather than the whole member.
  if (compared != fingerprint) return std::unexpected(Error::signer_mismatch(std::string(compared), fingerprint));

  if (kind == SignedKind::PolicyDocument) {
    const json::Value* declared_member = value.find("content_hash");
    if (declared_member == nullptr || !declared_member->is_string())
      return std::unexpected(Error::malformed(std::string(kContentHashMissing)));
    const std::string& text = declared_member->as_string();
    // A bare hash is accepted by adding the prefix, so "ab12" is compared, and reported on
    // mismatch, as "sha256:ab12".
    std::string declared = text.starts_with("sha256:") ? text : "sha256:" + text;
    auto recomputed = policy_content_hash(value);
    if (!recomputed) return std::unexpected(std::move(recomputed.error()));
    if (declared != *recomputed)
      return std::unexpected(Error::content_hash_mismatch(std::move(declared), std::move(*recomputed)));
  }

  const json::Value* signature = value.find("signature");
  if (signature == nullptr || !signature->is_string() || signature->as_string().empty())
    return std::unexpected(Error::malformed(std::string(kSignatureMissing)));
  auto signature_bytes = base64::decode(signature->as_string());
  if (!signature_bytes)
    return std::unexpected(Error::malformed(std::string(kSignatureNotBase64) + signature_bytes.error().to_string()));

  // `content_hash` enters this digest as the document spells it, without the prefix added above,
  // so adding or removing "sha256:" after signing breaks the signature.
  auto digest = signable_digest(value);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (!crypto::ed25519_verify(key, crypto::as_chars(*digest), *signature_bytes))
    return std::unexpected(Error::signature_invalid());
  return {};
}

}  // namespace varnel::fingerprint_signed
