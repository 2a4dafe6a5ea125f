// The v1 signing preimages of both layouts, key ids, the v1 header and hex checks, and the wire signing bytes,
// wire signature and wire hash of a v1 envelope.

#include "core/v1.h"

#include <algorithm>

#include "platform/base64.h"
#include "platform/hex.h"

namespace varnel::v1 {

// The domain strings hold no line feed and canonical JSON escapes any inside a string, so the one
// line feed marks where the domain ends. Domain "varnel.v1.receipt" with an empty object gives
// "varnel.v1.receipt", a line feed, then "{}".
std::expected<std::string, Error> domain_separated_canonical_bytes(std::string_view domain, const json::Value& body) {
  auto canonical = crypto::canonical_json(body);
  if (!canonical) return std::unexpected(Error::wrap("canonicalize v1 artifact", canonical.error()));
  std::string out;
  out.reserve(domain.size() + 1 + canonical->size());
  out.append(domain);
  out.push_back('\n');
  out.append(*canonical);
  return out;
}

// A byte put between the two parts would change the preimage, and signatures made over this layout
// would stop verifying.
std::expected<std::string, crypto::CryptoError> schema_prefixed_canonical_bytes(std::string_view schema,
                                                                                const json::Value& body) {
  auto canonical = crypto::canonical_json(body);
  if (!canonical) return std::unexpected(canonical.error());
  std::string out(schema);
  out.append(*canonical);
  return out;
}

// Sixteen hex characters are the first 8 bytes of the digest. The input's length is not checked
// here.
std::string key_id_from_bytes(std::string_view public_key_bytes) {
  return crypto::sha256_hex(public_key_bytes).substr(0, 16);
}

std::expected<std::string, Error> key_id_from_public_key(std::string_view public_key_b64) {
  auto bytes = base64::decode(public_key_b64);
  if (!bytes) return std::unexpected(Error::wrap("malformed public_key base64", bytes.error()));
  return key_id_from_bytes(*bytes);
}

std::expected<void, Error> validate_v1_header(std::string_view schema_version, std::string_view artifact_type,
                                              std::string_view expected_artifact_type) {
  // The version is compared as exact text: "1.0" and "1.0.1" are both refused.
  if (schema_version != "1.0.0")
    return std::unexpected(Error("unsupported v1 schema_version " + std::string(schema_version)));
  if (artifact_type != expected_artifact_type)
    return std::unexpected(Error("unsupported v1 artifact_type " + std::string(artifact_type)));
  return {};
}

// Uppercase digits are refused, so a digest has a single accepted spelling and can be compared as
// text.
bool is_hex_64(std::string_view text) noexcept {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::expected<void, Error> validate_hex_64(std::string_view name, std::string_view text) {
  if (!is_hex_64(text)) return std::unexpected(Error(std::string(name) + " must be 64 lowercase hex characters"));
  return {};
}

std::expected<std::string, Error> wire_signing_bytes(const json::Value& envelope, std::string_view domain) {
  if (!envelope.is_object()) return domain_separated_canonical_bytes(domain, envelope);
  json::Object signed_members;
  signed_members.reserve(envelope.as_object().size());
  // Only top-level members are filtered: a "signature" nested deeper stays in the signed bytes.
  // Members are copied, so the caller's envelope keeps all of its own.
  for (const json::Member& m : envelope.as_object()) {
    // A signature cannot cover itself, and a change to any of these members leaves the signing
    // bytes as they were, so transparency proofs can be attached after signing.
    if (std::find(std::begin(kUnsignedEnvelopeMembers), std::end(kUnsignedEnvelopeMembers), m.name) !=
        std::end(kUnsignedEnvelopeMembers))
      continue;
    signed_members.push_back(m);
  }
  return domain_separated_canonical_bytes(domain, json::Value::object(std::move(signed_members)));
}

// The key is taken from the envelope itself, so success ties the content to that key and says
// nothing about whose key it is.
std::expected<void, Error> verify_wire_signature(const json::Value& envelope, std::string_view domain) {
  const json::Value* public_key = envelope.find("public_key");
  if (public_key == nullptr || !public_key->is_string())
    return std::unexpected(Error("v1 envelope requires public_key"));
  const json::Value* signature = envelope.find("signature");
  if (signature == nullptr || !signature->is_string()) return std::unexpected(Error("v1 envelope requires signature"));
  auto preimage = wire_signing_bytes(envelope, domain);
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  return verify_signed_artifact(public_key->as_string(), signature->as_string(), *preimage);
}

std::expected<std::string, Error> envelope_wire_hash(const json::Value& envelope) {
  const json::Value* type = envelope.find("artifact_type");
  std::string_view domain;
  if (type != nullptr && type->is_string()) {
    // The type text and the domain order their parts differently, so the domain is looked up, not
    // derived. A type that matches neither leaves it empty, which the test below takes as
    // unsupported.
    if (type->as_string() == "varnel.l0_envelope.v1") domain = kDomainL0Envelope;
    if (type->as_string() == "varnel.l2_envelope.v1") domain = kDomainL2Envelope;
  }
  if (domain.empty()) return std::unexpected(Error("unsupported envelope type"));
  auto preimage = wire_signing_bytes(envelope, domain);
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  // Two envelopes that differ only in their unsigned members, such as the signature, get the same
  // hash.
  return crypto::sha256_hex(*preimage);
}

std::expected<void, Error> verify_signed_artifact(std::string_view public_key_b64,
                                                  std::optional<std::string_view> signature_b64,
                                                  std::string_view preimage) {
  // An absent signature is told apart from an empty one: only the absent one is reported as
  // unsigned.
  if (!signature_b64) return std::unexpected(Error("v1 artifact is unsigned"));
  auto key_bytes = base64::decode(public_key_b64);
  if (!key_bytes) return std::unexpected(Error::wrap("malformed v1 public_key", key_bytes.error()));
  auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return std::unexpected(Error::wrap("malformed v1 public key bytes", key.error()));
  auto signature = base64::decode(*signature_b64);
  if (!signature) return std::unexpected(Error::wrap("malformed v1 signature", signature.error()));
  // The signature's length is left to this call, so a decoded signature that is not 64 bytes also
  // comes back under "invalid v1 signature". The preimage goes in as it is, not hashed first.
  auto verified = crypto::ed25519_verify(*key, preimage, *signature);
  if (!verified) return std::unexpected(Error::wrap("invalid v1 signature", verified.error()));
  return {};
}

}  // namespace varnel::v1
