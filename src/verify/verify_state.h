#pragma once
// The two vocabularies of artifact verification: the verdict a verification ends in, and the kind of
// artifact it recognised. Each value is printed by its name only. The order of both enumerations is
// part of the contract: callers compare verdicts by position, and the name tables are indexed by it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::verify_state {

enum class VerifyState : std::uint8_t {
  VerifiedWitnessed,   // verified, and countersigned by a trusted independent witness
  VerifiedLocalOnly,   // verified from what the artifact carries, without independent witnessing
  DegradedLocalOnly,   // part of the vocabulary; no verification gives it yet
  IncompleteProof,     // unsigned, an incomplete proof, or a document recognised by its shape only
  InvalidSchema,       // the structure, version or members are not as required
  InvalidSignature,    // a signature or public key is missing, malformed or does not verify
  InvalidHash,         // a recomputed hash, root, commitment or proof does not match
  LegacyArtifact,      // part of the vocabulary; no verification gives it yet
  InvalidTrustAnchor,  // verified, but the key does not resolve to a trust anchor of an accepted role
  Unknown,             // a failure that no classification test recognised
};

constexpr auto unit_variant_names(VerifyState) {
  return std::to_array<std::string_view>({"verified_witnessed", "verified_local_only", "degraded_local_only",
                                          "incomplete_proof", "invalid_schema", "invalid_signature", "invalid_hash",
                                          "legacy_artifact", "invalid_trust_anchor", "unknown"});
}

enum class ArtifactKind : std::uint8_t {
  L0EnvelopeV1,       // v1 observation envelope
  L2EnvelopeV1,       // v1 derived-event envelope
  ReceiptV1,          // v1 witness receipt
  SarvekReceiptV2,    // Sarvek witness receipt over a legacy attestation
  AttestationV2,      // legacy attestation
  AttestationV3,      // v3 attestation
  ReceiptRecordV3,    // v3 receipt record
  GenericEnvelope,    // any JSON object signed under the generic envelope rule
  IntentDeclaration,  // recognised by shape only
  PolicyDocument,     // recognised by shape only
  Unknown,            // nothing recognised
};

constexpr auto unit_variant_names(ArtifactKind) {
  return std::to_array<std::string_view>({"l0_envelope_v1", "l2_envelope_v1", "receipt_v1", "sarvek_receipt_v2",
                                          "attestation_v2", "attestation_v3", "receipt_record_v3", "generic_envelope",
                                          "intent_declaration", "policy_document", "unknown"});
}

static_assert(unit_variant_names(VerifyState{}).size() == static_cast<std::size_t>(VerifyState::Unknown) + 1);
static_assert(unit_variant_names(ArtifactKind{}).size() == static_cast<std::size_t>(ArtifactKind::Unknown) + 1);

// The printed name: "verified_local_only", "attestation_v2", ...
constexpr std::string_view name(VerifyState state) {
  return unit_variant_names(state)[static_cast<std::size_t>(state)];
}
constexpr std::string_view name(ArtifactKind kind) {
  return unit_variant_names(kind)[static_cast<std::size_t>(kind)];
}

// Success is exactly the first two verdicts.
constexpr bool is_success(VerifyState state) { return state <= VerifyState::VerifiedLocalOnly; }

}  // namespace varnel::verify_state
