// Artifact recognition and verification, as `verify --key` and `verify-chain` meet it: the artifact's
// bytes through the general JSON reader, then, after a NUL byte, a trust-anchor manifest. The artifact is
// verified without anchors and, when the manifest reads, with it (its self-signature is not asked for:
// what is checked here holds for any anchor set, and a mutated manifest could never be signed again).
// For every input:
//   - without anchors no artifact is "verified_witnessed" or "invalid_trust_anchor";
//   - each kind yields only the verdicts of its table, with anchors or without;
//   - the anchors change neither the kind nor a failure into a success; a failure stays the same
//     failure, except that an envelope whose wire signature fails can be refused for its key first;
//   - the kinds that carry no key to judge get the same verdict with anchors as without;
//   - the hash a witness countersigns exists only for an artifact that verifies, and only for the kinds
//     that have one.

#include <optional>

#include "artifacts/receipt_record.h"
#include "artifacts/verify_state.h"
#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "trust/trust_anchor.h"

using namespace varnel;

namespace {

using verify_state::ArtifactKind;
using verify_state::ArtifactVerdict;
using verify_state::VerifyState;

// What a failure's message can classify as.
bool is_classified(VerifyState s) {
  return s == VerifyState::IncompleteProof || s == VerifyState::InvalidSchema || s == VerifyState::InvalidSignature ||
         s == VerifyState::InvalidHash || s == VerifyState::Unknown;
}

// The verdicts each kind can carry.
bool kind_allows(ArtifactKind kind, VerifyState s) {
  switch (kind) {
    case ArtifactKind::ReceiptRecordV3: return s == VerifyState::VerifiedLocalOnly || is_classified(s);
    case ArtifactKind::AttestationV3:
    case ArtifactKind::L0EnvelopeV1:
    case ArtifactKind::L2EnvelopeV1:
    case ArtifactKind::AttestationV2:
      return s == VerifyState::VerifiedLocalOnly || s == VerifyState::InvalidTrustAnchor || is_classified(s);
    case ArtifactKind::ReceiptV1:
    case ArtifactKind::SarvekReceiptV2:
      return s == VerifyState::VerifiedWitnessed || s == VerifyState::VerifiedLocalOnly ||
             s == VerifyState::InvalidTrustAnchor || is_classified(s);
    case ArtifactKind::PolicyDocument:
    case ArtifactKind::IntentDeclaration: return s == VerifyState::IncompleteProof;
    case ArtifactKind::GenericEnvelope: return s == VerifyState::VerifiedLocalOnly;
    case ArtifactKind::Unknown: return is_classified(s);
  }
  return false;
}

// Kinds whose verdict no anchor can change: the receipt record's integrity, the generic envelope's own
// key, the documents recognised by shape, and what nothing recognised.
bool kind_ignores_anchors(ArtifactKind kind) {
  return kind == ArtifactKind::ReceiptRecordV3 || kind == ArtifactKind::GenericEnvelope ||
         kind == ArtifactKind::PolicyDocument || kind == ArtifactKind::IntentDeclaration ||
         kind == ArtifactKind::Unknown;
}

bool is_v3_object(const json::Value& v) { return json::is_text(v.find("schema_version"), "3.0.0"); }

void check_witnessed_hash(const json::Value& artifact, ArtifactVerdict unanchored) {
  const auto [kind, state] = unanchored;
  const bool receipt_kind = kind == ArtifactKind::ReceiptV1 || kind == ArtifactKind::SarvekReceiptV2;
  if (receipt_kind) {
    fuzz::require(!receipt_record::verified_hash(artifact, receipt_record::WitnessReceipts::NotAccepted),
                  "a receipt has no witnessed hash where receipts are not accepted");
  }
  if (!receipt_record::verified_hash(artifact, receipt_record::WitnessReceipts::Accepted)) return;
  fuzz::require(verify_state::is_success(state), "a witnessed hash is known only for an artifact that verifies");
  if (is_v3_object(artifact)) {
    fuzz::require(kind == ArtifactKind::AttestationV3, "a \"3.0.0\" artifact with a witnessed hash is an attestation");
  } else {
    fuzz::require(receipt_kind || kind == ArtifactKind::L0EnvelopeV1 || kind == ArtifactKind::L2EnvelopeV1 ||
                      kind == ArtifactKind::AttestationV2,
                  "only envelopes, legacy attestations and receipts have a witnessed hash");
  }
}

}  // namespace

VARNEL_FUZZ_ENTRY(artifact) {
  const auto [artifact_bytes, manifest_bytes] = fuzz::split_inputs<2>(fuzz::text_of(data, size));
  auto artifact = json::parse(*artifact_bytes);
  if (!artifact) return 0;

  const ArtifactVerdict unanchored = verify_state::verify_artifact(*artifact, nullptr);
  fuzz::require(unanchored.second != VerifyState::VerifiedWitnessed, "without anchors nothing is witnessed");
  fuzz::require(unanchored.second != VerifyState::InvalidTrustAnchor, "without anchors no key is judged");
  fuzz::require(kind_allows(unanchored.first, unanchored.second), "the kind allows the verdict without anchors");
  check_witnessed_hash(*artifact, unanchored);

  if (!manifest_bytes) return 0;
  auto anchors = trust_anchor::TrustAnchorSet::from_json(*manifest_bytes);
  if (!anchors) return 0;
  const ArtifactVerdict anchored = verify_state::verify_artifact(*artifact, &*anchors);
  fuzz::require(anchored.first == unanchored.first, "the kind does not depend on the anchors");
  fuzz::require(kind_allows(anchored.first, anchored.second), "the kind allows the verdict with anchors");
  fuzz::require(!verify_state::is_success(anchored.second) || verify_state::is_success(unanchored.second),
                "anchors never turn a failure into a success");
  if (!verify_state::is_success(unanchored.second)) {
    const bool envelope =
        unanchored.first == ArtifactKind::L0EnvelopeV1 || unanchored.first == ArtifactKind::L2EnvelopeV1;
    fuzz::require(
        anchored.second == unanchored.second || (envelope && anchored.second == VerifyState::InvalidTrustAnchor),
        "a failure without anchors stays that failure with them");
  }
  if (kind_ignores_anchors(unanchored.first)) {
    fuzz::require(anchored.second == unanchored.second, "a kind without a key to judge ignores the anchors");
  }
  return 0;
}
