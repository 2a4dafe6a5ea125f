#pragma once
// Artifact verification: recognising an artifact's kind by its shape, the verdict of each kind, and the
// verdict read from an error's text.
//
// The two vocabularies of artifact verification: the verdict a verification ends in, and the kind of
// artifact it recognised. Each value is printed by its name only. The order of both enumerations is
// part of the contract: callers compare verdicts by position, and the name tables are indexed by it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace varnel::json {
class Value;
}
namespace varnel::trust_anchor {
struct TrustAnchorSet;
}
namespace varnel::attestation_v2 {
struct Attestation;
}
namespace varnel::sarvek_receipt_v2 {
struct SarvekReceipt;
}
namespace varnel::v1 {
struct ObservationEnvelopeV1;
struct DerivedEventEnvelopeV1;
struct ReceiptV1;
}  // namespace varnel::v1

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
constexpr std::string_view name(ArtifactKind kind) { return unit_variant_names(kind)[static_cast<std::size_t>(kind)]; }

// Success is exactly the first two verdicts.
constexpr bool is_success(VerifyState state) { return state <= VerifyState::VerifiedLocalOnly; }

// The verdict a failure's message text stands for. The verifiers report failures only as messages, so
// their words decide: the lowered text is searched for a fixed list of words, structural words first,
// and the first found decides; "unknown" when none is. Never "verified_*", "invalid_trust_anchor",
// "degraded_local_only" or "legacy_artifact".
VerifyState classify_err(std::string_view message);

// What an artifact was recognised as, and the verdict it earned.
using ArtifactVerdict = std::pair<ArtifactKind, VerifyState>;

// The one entry of artifact verification: the formats are tried in a fixed order (a "3.0.0" receipt
// record or attestation, the v1 envelopes and receipt, the Sarvek receipt, the legacy attestation), then
// the members that mark a known format, then the generic envelope. Every failure becomes a verdict.
// Without trust anchors (nullptr) no key is judged; with them, signing keys must be anchored as tovrin
// or sidecar and witness keys as witness or receipt_service, and only an independent witness with a
// current tree head earns "verified_witnessed".
ArtifactVerdict verify_artifact(const json::Value& artifact, const trust_anchor::TrustAnchorSet* anchors);

// The verdicts of records already read: the format's own verification, then its keys against the
// anchors when given.
VerifyState verify_attestation_state(const attestation_v2::Attestation& attestation,
                                     const trust_anchor::TrustAnchorSet* anchors);
VerifyState verify_l0_envelope_v1_state(const v1::ObservationEnvelopeV1& envelope,
                                        const trust_anchor::TrustAnchorSet* anchors);
VerifyState verify_l2_envelope_v1_state(const v1::DerivedEventEnvelopeV1& envelope,
                                        const trust_anchor::TrustAnchorSet* anchors);
VerifyState verify_receipt_v1_state(const v1::ReceiptV1& receipt, const trust_anchor::TrustAnchorSet* anchors);
// The witness key and the embedded attestation's key are both judged; the witness's independence alone
// decides "verified_witnessed".
VerifyState verify_receipt_state(const sarvek_receipt_v2::SarvekReceipt& receipt,
                                 const trust_anchor::TrustAnchorSet* anchors);

// Messages of the generic envelope check; "{}" marks where a lower error's text goes.
inline constexpr std::string_view kRequiresObject = "verification requires a JSON object";
inline constexpr std::string_view kMissingSignature = "missing signature";
inline constexpr std::string_view kMissingPublicKey = "missing signing_public_key/public_key";
inline constexpr std::string_view kCanonicalize = "canonicalize: {}";
inline constexpr std::string_view kDecodingSignature = "decoding signature: {}";
inline constexpr std::string_view kDecodingPublicKey = "decoding public key: {}";
inline constexpr std::string_view kPublicKey = "public key: {}";
inline constexpr std::string_view kSignatureInvalid = "signature invalid: {}";

// Any JSON object signed by the key it carries (`signing_public_key`, else `public_key`): an Ed25519
// signature over the canonical JSON of the object without `signature`, `signing_public_key` and
// `public_key`, no domain string. The error is the message alone.
std::expected<void, std::string> verify_generic_envelope(const json::Value& envelope);

}  // namespace varnel::verify_state
