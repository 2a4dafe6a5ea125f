#pragma once
// Signing preimages, key ids and the signature helpers of the v1 wire artifacts.
//
// Two preimage layouts: a domain string, one line feed and the canonical JSON of the signed body; or,
// for the two self-signed files (trust-anchor manifest, interim key registry), the schema identifier
// directly followed by the canonical JSON, with no separator.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto.h"
#include "platform/error.h"
#include "platform/json/value.h"

namespace varnel::v1 {

// Domain strings of the domain-separated layout.
inline constexpr std::string_view kDomainL0Envelope = "varnel.v1.l0_envelope";
inline constexpr std::string_view kDomainL2Envelope = "varnel.v1.l2_envelope";
inline constexpr std::string_view kDomainReceipt = "varnel.v1.receipt";
inline constexpr std::string_view kDomainV3Attestation = "varnel.v3.attestation";
inline constexpr std::string_view kDomainSthV1 = "varnel.v1.sth";
inline constexpr std::string_view kDomainSthV2 = "varnel.v2.sth";
inline constexpr std::string_view kDomainEvidenceV3 = "evidence:v3";

// The members a v1 envelope's signature does not cover.
inline constexpr std::string_view kUnsignedEnvelopeMembers[] = {"public_key", "key_id", "signature",
                                                                "transparency_proofs"};

// Layout 1. Fails with "canonicalize v1 artifact" around the crypto error.
std::expected<std::string, Error> domain_separated_canonical_bytes(std::string_view domain, const json::Value& body);
// Layout 2; the caller names the failure in its own words.
std::expected<std::string, crypto::CryptoError> schema_prefixed_canonical_bytes(std::string_view schema,
                                                                                const json::Value& body);

// The key id of raw public-key bytes: the first 16 lowercase hex characters of their SHA-256.
std::string key_id_from_bytes(std::string_view public_key_bytes);
// The key id of a base64 public key; whatever bytes the text decodes to are hashed. Fails with
// "malformed public_key base64" around the decoder's error.
std::expected<std::string, Error> key_id_from_public_key(std::string_view public_key_b64);

// "unsupported v1 schema_version {schema_version}" unless it is exactly "1.0.0" (tested first), then
// "unsupported v1 artifact_type {artifact_type}" unless it equals `expected_artifact_type`.
std::expected<void, Error> validate_v1_header(std::string_view schema_version, std::string_view artifact_type,
                                              std::string_view expected_artifact_type);
// "{name} must be 64 lowercase hex characters" unless the text is exactly 64 bytes of 0-9 and a-f.
std::expected<void, Error> validate_hex_64(std::string_view name, std::string_view text);
bool is_hex_64(std::string_view text) noexcept;

// Layout 1 over an envelope taken straight from its JSON: an object loses the four unsigned members.
std::expected<std::string, Error> wire_signing_bytes(const json::Value& envelope, std::string_view domain);
// The envelope's own signature under its own public_key over its wire signing bytes. Checks nothing else.
std::expected<void, Error> verify_wire_signature(const json::Value& envelope, std::string_view domain);
// SHA-256 (bare hex) of the wire signing bytes under the domain chosen by `artifact_type`.
std::expected<std::string, Error> envelope_wire_hash(const json::Value& envelope);

// Ed25519 check of a base64 signature under a base64 public key over `preimage`.
std::expected<void, Error> verify_signed_artifact(std::string_view public_key_b64,
                                                  std::optional<std::string_view> signature_b64,
                                                  std::string_view preimage);

}  // namespace varnel::v1
