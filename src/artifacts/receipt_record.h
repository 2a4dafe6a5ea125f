#pragma once
// v3 receipt records and the hash a witness countersigns.
//
// A receipt record bundles a v3 attestation with the witness's answer for it (a receipt mint result or
// a bare v1 receipt), optionally an earlier head of the witness log with a consistency proof to the
// current head, and optionally the private evidence bodies the attestation commits to. Its integrity is
// that these fit together: the witness signed the attestation's verified hash for the attestation's
// tenant, both heads carry the witness's signature and the earlier log is a prefix of the current one,
// and the evidence has the committed shape.
//
// Errors are Error values whose message decides the verdict (verify_state::classify_err); lower errors
// are handed on with their own messages.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "artifacts/verify_state.h"
#include "attestation/v1/receipt.h"
#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/attestation_v3/receipt_record_v3.h"
#include "trust/trust_anchor.h"

namespace varnel::receipt_record {

// Messages of this module, each the whole message of its error.
inline constexpr std::string_view kInvalidSignedArtifact = "invalid signed artifact";
inline constexpr std::string_view kUnsupportedSignedArtifact = "unsupported signed artifact";
inline constexpr std::string_view kMissingWitnessedHash = "missing witnessed hash";
inline constexpr std::string_view kInvalidWitnessTrustAnchor = "invalid witness trust anchor";
inline constexpr std::string_view kIncompleteProof = "incomplete_proof";
inline constexpr std::string_view kInvalidAttestationHash = "invalid attestation hash";
inline constexpr std::string_view kInvalidTenantBinding = "invalid tenant binding";
inline constexpr std::string_view kWitnessedDifferentArtifact = "Sarvek witnessed a different artifact";
inline constexpr std::string_view kConsistencyRequiresWitness = "consistency requires current witness head";
inline constexpr std::string_view kMissingPrivateContentCommitment = "missing private content commitment";
inline constexpr std::string_view kInvalidConsistencyLogIdentity = "invalid consistency log identity";
inline constexpr std::string_view kInvalidHashLength = "invalid hash length";
// A record that does not read: the reader's message goes in the hole.
inline constexpr std::string_view kUnreadableRecord = "invalid_schema: {}";

// Whether a witness receipt's own `attestation_hash` is an acceptable answer.
enum class WitnessReceipts : bool { NotAccepted, Accepted };

// The hash by which a signed artifact is known to its witness, once the artifact verifies on its own
// (without trust anchors): a "3.0.0" object is a v3 attestation and answers its v3 hash; otherwise a v1
// envelope answers its wire hash, a legacy attestation the hash of its whole canonical JSON (signature
// included) and, when accepted, a witness receipt its `attestation_hash` text unchanged. Errors:
// "invalid signed artifact", "unsupported signed artifact", "missing witnessed hash", or the v3
// verifier's or a hasher's own.
std::expected<std::string, Error> verified_hash(const json::Value& artifact, WitnessReceipts receipts);

// The witness's answer, checked: a receipt mint result for the expected tenant, or a bare v1 receipt.
// With trust anchors (not nullptr) the witness must be anchored as independent, and a bare receipt
// must carry transparency proofs. The result is the verified v1 receipt. A mint result's failure is
// its verdict word ("invalid_signature", ...).
std::expected<v1::ReceiptV1, Error> witness(const json::Value& answer, std::optional<std::string_view> expected_tenant,
                                            const trust_anchor::TrustAnchorSet* anchors);

// The record's parts fit together (no trust anchors are consulted); the result is the attestation's
// verified hash. The tenant of a v3 attestation comes from its checked record, whatever form its
// `source` was written in.
std::expected<std::string, Error> integrity(const schemas::ReceiptRecordV3& record,
                                            std::optional<std::string_view> expected_hash,
                                            std::optional<std::string_view> expected_tenant);

// Both heads of the consistency part are signed by the receipt's key (v2 heads for the tenant and in
// the same epoch when the answer is a mint result, v1 heads otherwise) and the proof shows the earlier
// log to be a prefix of the current one.
std::expected<void, Error> verify_consistency(const json::Value& answer, const v1::ReceiptV1& receipt,
                                              const schemas::ReceiptRecordV3_Consistency& consistency,
                                              std::optional<std::string_view> tenant);

// The receipt-record attempt of verify_state::verify_artifact, for an object whose `schema_version` is
// "3.0.0" and that has `attestation`: always the kind "receipt_record_v3"; "verified_local_only" when
// the record reads and its integrity holds (no expected hash or tenant, no anchors), else the verdict
// of the failure's message.
verify_state::ArtifactVerdict verify_record_artifact(const json::Value& record);

}  // namespace varnel::receipt_record
