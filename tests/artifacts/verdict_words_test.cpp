// Verdicts are told from message words, so every message the verifiers can give is interface: each is
// run here, filled with realistic values, through classify_err. A rewording that moves a message to
// another verdict fails this table; the modules' own tests pin the exact texts.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "artifacts/fingerprint_signed.h"
#include "artifacts/receipt_record.h"
#include "artifacts/verify_state.h"
#include "attestation/attestation_v2.h"
#include "attestation/attestation_v3.h"
#include "attestation/receipt_mint_result_v2.h"
#include "attestation/sarvek_receipt_v2.h"
#include "attestation/sth_v2.h"
#include "core/crypto.h"
#include "core/message.h"
#include "schemas/runtime/messages.h"

namespace varnel::verify_state {
namespace {

using S = VerifyState;

// Fills the places where a real message prints a hash. It has the true length of a SHA-256 in hex,
// and as one repeated letter it adds no word that could sway the verdict, so the message's own
// wording decides.
const std::string kHex(64, 'a');
// Second hash for the mismatch messages, which print two. It differs from kHex at each position,
// so the filled text reads as a real mismatch, such as a signed hash of a's and a recomputed hash
// of b's.
const std::string kOther(64, 'b');

// A string_view does not convert to std::string implicitly, and the table's message field is a
// std::string. This short name keeps the rows with the modules' constants readable. The result is
// a copy that owns its text.
std::string s(std::string_view text) { return std::string(text); }
// Puts `value` in place of the first "{}" of a message pattern, so that the classifier sees the
// finished text and not the template. For the pattern "a {} b" and the value "x" the result is "a
// x b". A later "{}" stays as it is, and so does one inside the value, because the result is not
// searched again.
std::string with(std::string_view pattern, std::string_view value) {
  // The pattern must contain "{}": the position is used below without a check, so a constant that
  // loses its placeholder no longer belongs in a row built with this helper.
  const std::size_t at = pattern.find("{}");
  // Joins the text before the placeholder, the value and the text after it; the 2 is the length of
  // "{}". In "a {} b" the placeholder is at 2, so the pieces are "a ", the value, and the rest
  // from 4, " b". The first piece is made a std::string because the additions need one on their
  // left side.
  return std::string(pattern.substr(0, at)) + std::string(value) + std::string(pattern.substr(at + 2));
}
// Gives the message of an error that is known by its kind. The error type cannot be deduced from
// the argument, since E::Kind is a nested name, so each call spells it out, as in
// text_of<sth_v2::SthV2VerifyError>(...).
template <class E>
std::string text_of(typename E::Kind kind) {
  // The text comes from the error type itself and not from a copy in the table, so rewording a
  // kind in its module is put to the classifier here at once.
  return E(kind).to_string();
}

// Rows that take their text from a constant, an error kind or a message function follow the module
// when it is reworded. Rows with a literal do not: change the literal along with the message, or
// the table goes on testing the old words. Inserted values count too: a duplicate field
// `signature` is InvalidSignature while a duplicate `attestation` is Unknown. When several words
// compete, the rows pin the winner: a missing field `signature` is InvalidSchema, not
// InvalidSignature. A new verifier message needs a row here.
TEST(VerdictWords, EveryMessageOfTheVerifiersClassifies) {
  using namespace std::string_literals;
  // Field names for the unknown-field message, which lists the names it would have accepted. They
  // become part of the classified text, so the row checks that words such as "consistency" in that
  // list do not pull the verdict away from InvalidSchema. The array must be declared before the
  // table, whose initializer uses it.
  const std::string_view declared[] = {"schema_version", "attestation", "sarvek", "consistency", "evidence"};
  const struct {
    // Owns its text, because many rows build theirs from temporaries: to_string(), with(),
    // text_of() or a sum of strings. A string_view would be left dangling as soon as the
    // initializer had ended.
    std::string message;
    // Unknown is a pinned result like the others: it says that the message holds no word that
    // leads to another verdict. Small differences count. "reparse v1 artifact (wire)" is
    // InvalidSchema because it contains "parse", while the Ed25519 length error with "parsing" is
    // Unknown. Likewise "unsupported v1 schema_version 2.0.0" is InvalidSchema, but an unsupported
    // artifact_type is Unknown.
    S verdict;
  } cases[] = {
      // Crypto helpers and the Ed25519 reasons they carry.
      {crypto::CryptoError::serialization(s(crypto::kNonFiniteNumber)).to_string(), S::Unknown},
      {crypto::CryptoError::serialization(s(crypto::kUnparsableNumber)).to_string(), S::InvalidSchema},
      {crypto::CryptoError::ed25519(crypto::kInvalidLength).to_string(), S::Unknown},  // "parsing" is not "parse"
      {crypto::CryptoError::ed25519(crypto::kMalformedPublicKey).to_string(), S::InvalidSignature},
      {crypto::CryptoError::ed25519(crypto::kMalformedSecretKey).to_string(), S::Unknown},
      {crypto::CryptoError::ed25519(crypto::kInvalidSignature).to_string(), S::InvalidSignature},
      {crypto::CryptoError::verification_failed().to_string(), S::InvalidSignature},
      // Preimages, key ids and v1 wire signatures.
      {"canonicalize v1 artifact", S::Unknown},
      {"malformed public_key base64", S::InvalidSignature},
      {"unsupported v1 schema_version 2.0.0", S::InvalidSchema},
      {"unsupported v1 artifact_type varnel.l2_envelope.v1", S::Unknown},
      {"evidence_hash must be 64 lowercase hex characters", S::InvalidHash},
      {"raw_score_hash must be 64 lowercase hex characters", S::InvalidHash},
      {"v1 envelope requires public_key", S::InvalidSignature},
      {"v1 envelope requires signature", S::InvalidSignature},
      {"unsupported envelope type", S::Unknown},
      {"v1 artifact is unsigned", S::IncompleteProof},
      {"malformed v1 public_key", S::InvalidSignature},
      {"malformed v1 public key bytes", S::InvalidSignature},
      {"malformed v1 signature", S::InvalidSignature},
      {"invalid v1 signature", S::InvalidSignature},
      {"serialize v1 artifact (wire)", S::Unknown},
      {"reparse v1 artifact (wire)", S::InvalidSchema},
      {"canonicalize v1 payload", S::Unknown},
      {"cpr_hash mismatch: signed " + kHex + ", recomputed " + kOther, S::InvalidHash},
      {"event_hash mismatch: signed " + kHex + ", recomputed " + kOther, S::InvalidHash},
      {"unsupported control_plane_results schema_version", S::InvalidSchema},
      {"control_id must be non-empty", S::Unknown},
      {"canonicalize control_plane_results v1", S::Unknown},
      {"receipt key_id missing: a witnessed receipt must record its signer key_id", S::InvalidSchema},
      {"receipt key_id mismatch: recorded 0011223344556677, derived 8899aabbccddeeff from public_key",
       S::InvalidSchema},
      {"wall_time_ns must be non-empty", S::Unknown},
      {"inclusion proof root " + kHex + " does not match witness STH root " + kOther, S::InvalidHash},
      {"inclusion proof tree_size 9 does not match witness STH tree_size 8", S::InvalidHash},
      // Decimal strings.
      {"cannot parse integer from empty string", S::InvalidSchema},
      {"invalid digit found in string", S::Unknown},
      {"number too large to fit in target type", S::Unknown},
      {"expected non-negative u64", S::Unknown},
      {"invalid type: null, expected a u64 decimal string or JSON integer", S::Unknown},
      // Record reading.
      {schemas::msg::missing_field("signature"), S::InvalidSchema},
      {schemas::msg::missing_field("key_id"), S::InvalidSchema},
      {schemas::msg::unknown_field("extra", declared), S::InvalidSchema},
      {schemas::msg::duplicate_field("signature"), S::InvalidSignature},
      {schemas::msg::duplicate_field("attestation"), S::Unknown},
      {schemas::msg::invalid_type(json::Value::integer(1), schemas::Source::Direct, "a map"), S::Unknown},
      {schemas::msg::invalid_length(3, "struct ReceiptRecordV3 with 5 elements"), S::Unknown},
      // Legacy attestations.
      {s(attestation_v2::kCanonicalizeAttestation), S::Unknown},
      {s(attestation_v2::kCanonicalizeSignedAttestation), S::Unknown},
      {s(attestation_v2::kCanonicalizeValue), S::Unknown},
      {s(attestation_v2::kUnsigned), S::IncompleteProof},
      {s(attestation_v2::kMalformedPublicKey), S::InvalidSignature},
      {s(attestation_v2::kMalformedPublicKeyBytes), S::InvalidSignature},
      {s(attestation_v2::kMalformedSignature), S::InvalidSignature},
      {s(attestation_v2::kInvalidSignature), S::InvalidSignature},
      {s(attestation_v2::kRecomputeCprHash), S::InvalidHash},
      {"unsupported attestation schema_version 1.9.0", S::InvalidSchema},
      {"network_attestation schema varnel.netatt-ref.v0 != expected varnel.netatt-ref.v1", S::InvalidSchema},
      {"incomplete Charter enforcement lineage: revision_id=true, config_revision_sha256=false, "
       "activation_bundle_sha256=false \u2014 the three are co-present by contract (ADR-0076)",
       S::IncompleteProof},
      // Merkle proofs and v1 tree heads.
      {"proof tree size cannot be zero", S::Unknown},
      {"leaf index 9 out of bounds for tree size 9", S::Unknown},
      {"wrong proof size 3, expected 4", S::Unknown},
      {"invalid sibling hash HEX", S::InvalidHash},
      {"sibling hash has invalid length", S::InvalidHash},
      {"invalid root hash HEX", S::InvalidHash},
      {"computed and expected Merkle roots do not match", S::InvalidHash},
      {"old tree size 9 exceeds new tree size 6", S::Unknown},
      {"consistency proof with empty old tree is undefined", S::InvalidHash},
      {"proof should be empty when both trees are empty", S::Unknown},
      {"root hashes differ for empty trees", S::InvalidHash},
      {"root hashes differ for same tree size", S::InvalidHash},
      {"proof should be empty for same-size trees", S::Unknown},
      {"proof cannot be empty for different-size trees", S::Unknown},
      {"expected 3 proof hashes, got 2", S::InvalidHash},
      {"old root mismatch: expected " + kHex + ", got " + kOther, S::InvalidHash},
      {"new root mismatch: expected " + kHex + ", got " + kOther, S::InvalidHash},
      {"failed to build v1 STH signable bytes", S::Unknown},
      {"malformed public key bytes", S::InvalidSignature},
      {"malformed STH signature base64", S::InvalidSignature},
      {"invalid STH signature", S::InvalidSignature},
      {"inclusion proof root " + kHex + " does not match current STH root " + kOther, S::InvalidHash},
      {"failed to verify current STH signature", S::InvalidSignature},
      {"failed to verify previous STH signature", S::InvalidSignature},
      {"consistency proof path missing for different tree sizes", S::InvalidHash},
      {"root hashes differ for same tree size with no consistency proof", S::InvalidHash},
      {"invalid hex for previous root hash", S::InvalidHash},
      {"invalid hex for current root hash", S::InvalidHash},
      {"invalid hex in consistency path", S::InvalidHash},
      {"hash in consistency path not 32 bytes", S::InvalidHash},
      {"old root hash not 32 bytes", S::InvalidHash},
      {"new root hash not 32 bytes", S::InvalidHash},
      // Sarvek witness receipts.
      {s(sarvek_receipt_v2::kAttestationHashForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kBinaryHashForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kNetworkStateHashForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kWitnessSignatureBase64), S::InvalidSignature},
      {s(sarvek_receipt_v2::kInclusionRootForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kSthCurrRootForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kSthCurrSignatureBase64), S::InvalidSignature},
      {s(sarvek_receipt_v2::kSthPrevRootForm), S::InvalidHash},
      {s(sarvek_receipt_v2::kSthPrevSignatureBase64), S::InvalidSignature},
      {s(sarvek_receipt_v2::kMalformedPublicKeyBase64), S::InvalidSignature},
      {s(sarvek_receipt_v2::kMalformedPublicKeyBytes), S::InvalidSignature},
      {s(sarvek_receipt_v2::kInvalidSignature), S::InvalidSignature},
      {s(sarvek_receipt_v2::kIncompleteProof), S::IncompleteProof},
      {s(sarvek_receipt_v2::kCanonicalizeReceipt), S::Unknown},
      {"inclusion_proof.hashes[2] must be 64 hex characters", S::InvalidHash},
      {"consistency_path[0] must be 64 hex characters", S::InvalidHash},
      {"unsupported receipt schema_version 3.0.0", S::InvalidSchema},
      {"attestation_hash mismatch: expected " + kHex + ", got " + kOther, S::InvalidHash},
      {"network_attestation heartbeat_epoch 9 != receipt heartbeat_epoch 8", S::Unknown},
      // v3 attestations and private evidence.
      {s(attestation_v3::kNullPlaceholder), S::InvalidSchema},
      {with(attestation_v3::kInvalidSchemaWith, schemas::msg::missing_field("kind")), S::InvalidSchema},
      {with(attestation_v3::kInvalidSchemaWith, "Lorim invariant required_if failed"), S::InvalidSchema},
      {s(attestation_v3::kCprHashMismatch), S::InvalidHash},
      {s(attestation_v3::kNotAnObject), S::InvalidSchema},
      {s(attestation_v3::kUnsupportedKind), S::Unknown},
      {s(attestation_v3::kMissingDetermination), S::Unknown},
      {with(attestation_v3::kMissingObservationMember, "sampling_decision"), S::Unknown},
      {with(attestation_v3::kMissingObservationMember, "kid"), S::Unknown},
      {s(attestation_v3::kInvalidObservationOperation), S::Unknown},
      {s(attestation_v3::kMissingReviewLinkage), S::Unknown},
      {s(attestation_v3::kReviewRedeliversObservation), S::Unknown},
      {s(attestation_v3::kMissingEventContext), S::Unknown},
      {s(attestation_v3::kEventClaimsControlExecution), S::Unknown},
      {s(attestation_v3::kReviewSummaryRequiresReview), S::Unknown},
      {s(attestation_v3::kEventContextRequiresEvent), S::Unknown},
      {s(attestation_v3::kFailedExecutionHasScore), S::Unknown},
      {s(attestation_v3::kIncompleteFindingSpan), S::IncompleteProof},
      {s(attestation_v3::kInvalidFindingSpan), S::Unknown},
      {s(attestation_v3::kIncompleteResponseCommitment), S::IncompleteProof},
      {s(attestation_v3::kInvalidSamplingTag), S::Unknown},
      {s(attestation_v3::kMissingL2SelectionPath), S::Unknown},
      {s(attestation_v3::kSelectionPathRequiresL2), S::Unknown},
      {s(attestation_v3::kMissingCommitment), S::InvalidHash},
      {s(attestation_v3::kUncommittedAttachment), S::Unknown},
      {s(attestation_v3::kMissingPayloadLength), S::Unknown},
      {s(attestation_v3::kInvalidPayloadLength), S::Unknown},
      {s(attestation_v3::kInvalidCommitmentKey), S::InvalidHash},
      {s(attestation_v3::kUnsupportedEvidenceConstruction), S::Unknown},
      {s(attestation_v3::kMacTagMismatch), S::Unknown},
      {"Odd number of digits", S::Unknown},
      {"Invalid character 'g' at position 0", S::Unknown},
      {"Invalid symbol 32, offset 0.", S::Unknown},
      // Tenant-scoped tree heads and receipt mint results.
      {s(sth_v2::kNotDecimal), S::Unknown},
      {s(sth_v2::kLeadingZero), S::Unknown},
      {s(sth_v2::kTooLarge), S::Unknown},
      {schemas::msg::invalid_type(json::Value::integer(3), schemas::Source::Direct, sth_v2::kExpectingCanonicalDecimal),
       S::Unknown},
      {text_of<sth_v2::SthV2VerifyError>(sth_v2::SthV2VerifyError::InvalidTenant), S::Unknown},
      {text_of<sth_v2::SthV2VerifyError>(sth_v2::SthV2VerifyError::ReservedTenant), S::Unknown},
      {text_of<sth_v2::SthV2VerifyError>(sth_v2::SthV2VerifyError::MalformedRootHash), S::InvalidHash},
      {text_of<sth_v2::SthV2VerifyError>(sth_v2::SthV2VerifyError::BadSignature), S::InvalidSignature},
      {text_of<sth_v2::SthV2VerifyError>(sth_v2::SthV2VerifyError::TenantMismatch), S::Unknown},
      {text_of<receipt_mint_result_v2::ReceiptMintResultV2VerifyError>(
           receipt_mint_result_v2::ReceiptMintResultV2VerifyError::InvalidSchema),
       S::InvalidSchema},
      {text_of<receipt_mint_result_v2::ReceiptMintResultV2VerifyError>(
           receipt_mint_result_v2::ReceiptMintResultV2VerifyError::InvalidSignature),
       S::InvalidSignature},
      // The trust-anchor word has no test: it classifies by its other words, if any.
      {text_of<receipt_mint_result_v2::ReceiptMintResultV2VerifyError>(
           receipt_mint_result_v2::ReceiptMintResultV2VerifyError::InvalidTrustAnchor),
       S::Unknown},
      {text_of<receipt_mint_result_v2::ReceiptMintResultV2VerifyError>(
           receipt_mint_result_v2::ReceiptMintResultV2VerifyError::InvalidHash),
       S::InvalidHash},
      {text_of<receipt_mint_result_v2::ReceiptMintResultV2VerifyError>(
           receipt_mint_result_v2::ReceiptMintResultV2VerifyError::IncompleteProof),
       S::IncompleteProof},
      // The fingerprint-signed convention (its verdicts come from its error kinds, not these words).
      {s(fingerprint_signed::kNotAnObject), S::Unknown},
      {s(fingerprint_signed::kWitnessNotVerifiable), S::InvalidSignature},
      {s(fingerprint_signed::kSignerKeyIdMissing), S::InvalidSchema},
      {s(fingerprint_signed::kContentHashMissing), S::InvalidHash},
      {s(fingerprint_signed::kSignatureMissing), S::InvalidSignature},
      {s(fingerprint_signed::kSignatureNotBase64) + "Invalid padding", S::InvalidSignature},
      {s(fingerprint_signed::kNotDetectable), S::Unknown},
      // Artifact verification itself.
      {s(kRequiresObject), S::Unknown},
      {s(kMissingSignature), S::InvalidSignature},
      {s(kMissingPublicKey), S::InvalidSignature},
      {with(kCanonicalize, crypto::CryptoError::serialization(s(crypto::kNonFiniteNumber)).to_string()), S::Unknown},
      {with(kDecodingSignature, "Invalid padding"), S::InvalidSignature},
      {with(kDecodingPublicKey, "Invalid input length: 5"), S::InvalidSignature},
      {with(kPublicKey, crypto::CryptoError::ed25519(crypto::kMalformedPublicKey).to_string()), S::InvalidSignature},
      {with(kSignatureInvalid, crypto::CryptoError::verification_failed().to_string()), S::InvalidSignature},
      {s(receipt_record::kInvalidSignedArtifact), S::Unknown},
      {s(receipt_record::kUnsupportedSignedArtifact), S::Unknown},
      {s(receipt_record::kMissingWitnessedHash), S::InvalidHash},
      {s(receipt_record::kInvalidWitnessTrustAnchor), S::Unknown},
      {s(receipt_record::kIncompleteProof), S::IncompleteProof},
      {s(receipt_record::kInvalidAttestationHash), S::InvalidHash},
      {s(receipt_record::kInvalidTenantBinding), S::Unknown},
      {s(receipt_record::kWitnessedDifferentArtifact), S::Unknown},
      {s(receipt_record::kConsistencyRequiresWitness), S::InvalidHash},
      {s(receipt_record::kMissingPrivateContentCommitment), S::InvalidHash},
      {s(receipt_record::kInvalidConsistencyLogIdentity), S::InvalidHash},
      {s(receipt_record::kInvalidHashLength), S::InvalidHash},
      {with(receipt_record::kUnreadableRecord, schemas::msg::duplicate_field("sarvek")), S::InvalidSchema},
  };
  // Verdicts are compared by name, so that a failure prints words and not the enumerator's number,
  // with the message beside them. EXPECT lets the loop go on after a failure, so one run lists
  // each message whose verdict has moved. For example, the cpr_hash mismatch must come out as
  // InvalidHash although its text also contains "signed".
  for (const auto& c : cases) EXPECT_EQ(name(classify_err(c.message)), name(c.verdict)) << c.message;
}

}  // namespace
}  // namespace varnel::verify_state
