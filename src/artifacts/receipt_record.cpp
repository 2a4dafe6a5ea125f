// A witness's answer is a receipt mint result when its `schema` names one, else a bare v1 receipt. The two
// take separate roads through the witness and consistency checks: a mint result's tree heads are
// tenant-scoped heads of one epoch, a bare receipt's are v1 heads signed by its own key.

#include "artifacts/receipt_record.h"

#include <vector>

#include "attestation/attestation_v2.h"
#include "attestation/attestation_v3.h"
#include "attestation/merkle.h"
#include "attestation/receipt_mint_result_v2.h"
#include "attestation/sth_v2.h"
#include "core/message.h"
#include "core/v1.h"
#include "platform/hex.h"
#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"
#include "schemas/runtime/map_codec.h"

namespace varnel::receipt_record {
namespace {

using verify_state::ArtifactKind;
using verify_state::VerifyState;

std::unexpected<Error> fail(std::string_view message) { return std::unexpected(Error(std::string(message))); }

bool is_v3_object(const json::Value& v) { return v.is_object() && is_text(v.find("schema_version"), "3.0.0"); }
bool is_mint_result(const json::Value& answer) {
  return answer.is_object() && is_text(answer.find("schema"), schemas::kReceiptMintResultV2Schema);
}

// A verified v3 attestation's hash and the tenant its checked record names.
struct VerifiedV3 {
  std::string hash;
  std::string tenant;
};
// The hash is computed only after the attestation verifies, so a caller never receives the hash of
// an unverified one. The tenant is read from the record that verification returns, not from the
// JSON passed in. A failure of either step goes up with its own message.
std::expected<VerifiedV3, Error> verified_v3(const json::Value& attestation) {
  auto record = attestation_v3::verify(attestation);
  if (!record) return std::unexpected(std::move(record.error()));
  auto hash = attestation_v3::hash(attestation);
  if (!hash) return std::unexpected(std::move(hash.error()));
  return VerifiedV3{std::move(*hash), (*record)->source->tenant_id};
}

// A proof hash: hexadecimal in either case, exactly 32 bytes.
std::expected<merkle::Hash, Error> decode_hash(std::string_view text) {
  const auto bytes = hex::decode(text);
  if (!bytes) return std::unexpected(Error(bytes.error().to_string()));
  // Hexadecimal text can decode cleanly and still have the wrong size: 64 digits give the 32 bytes
  // needed, 62 digits give 31 and are refused here. The check must stay ahead of the copy, which
  // writes every decoded byte into a fixed-size array.
  if (bytes->size() != merkle::Hash{}.size()) return fail(kInvalidHashLength);
  merkle::Hash h;
  std::copy(bytes->begin(), bytes->end(), h.begin());
  return h;
}

// The sizes and roots the consistency proof runs between.
struct LogSpan {
  // The roots are still hexadecimal text here and are decoded just before the proof is checked. As
  // views they own nothing, so the heads they point into must outlive the span.
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
  std::string_view old_root;
  std::string_view new_root;
};

}  // namespace

std::expected<std::string, Error> verified_hash(const json::Value& artifact, WitnessReceipts receipts) {
  // This branch must come before verify_artifact. That function sends a "3.0.0" object with an
  // `attestation` member to verify_record_artifact, which leads through integrity back to this
  // function; catching every "3.0.0" object here keeps nested records from recursing.
  if (is_v3_object(artifact)) {
    auto verified = verified_v3(artifact);
    if (!verified) return std::unexpected(std::move(verified.error()));
    return std::move(verified->hash);
  }
  // With nullptr for the anchors, the verdict speaks for the artifact's own consistency and not
  // for trust in its key. The failing verdict itself is dropped: each failure becomes the same
  // "invalid signed artifact".
  const auto [kind, state] = verify_state::verify_artifact(artifact, nullptr);
  if (!verify_state::is_success(state)) return fail(kInvalidSignedArtifact);
  switch (kind) {
    case ArtifactKind::L0EnvelopeV1:
    case ArtifactKind::L2EnvelopeV1: return v1::envelope_wire_hash(artifact);
    case ArtifactKind::AttestationV2: return attestation_v2::canonical_hash_hex(artifact);
    case ArtifactKind::ReceiptV1:
    case ArtifactKind::SarvekReceiptV2: {
      // The artifact has verified by now, so this refusal concerns its kind. integrity passes
      // NotAccepted, which stops a witness receipt from taking the place of the attestation inside
      // a record.
      if (receipts == WitnessReceipts::NotAccepted) return fail(kUnsupportedSignedArtifact);
      const json::Value* hash = artifact.find("attestation_hash");
      if (hash == nullptr || !hash->is_string()) return fail(kMissingWitnessedHash);
      return hash->as_string();
    }
    // A generic envelope ends here even when its signature verifies, because no witnessed hash is
    // defined for it.
    default: return fail(kUnsupportedSignedArtifact);
  }
}

std::expected<v1::ReceiptV1, Error> witness(const json::Value& answer, std::optional<std::string_view> expected_tenant,
                                            const trust_anchor::TrustAnchorSet* anchors) {
  // A mint result leaves the tenant and the anchors to verify_result. The code after this branch
  // handles bare receipts only and does not look at expected_tenant.
  if (is_mint_result(answer)) {
    auto result = schemas::ReceiptMintResultV2::read_from_value(answer);
    if (!result) return std::unexpected(Error(std::move(result.error())));
    auto receipt = receipt_mint_result_v2::verify_result(*result, expected_tenant, anchors);
    if (!receipt) return std::unexpected(Error(receipt.error().to_string()));
    return std::move(*receipt);
  }
  auto receipt = v1::ReceiptV1::read_from_value(answer);
  if (!receipt) return std::unexpected(Error(std::move(receipt.error())));
  // The receipt is verified before its key is looked up, so an anchor error implies that the
  // receipt was sound in itself.
  if (auto ok = receipt->verify(); !ok) return std::unexpected(std::move(ok.error()));
  if (anchors == nullptr) return std::move(*receipt);
  const trust_anchor::Resolution anchored =
      anchors->resolve(receipt->public_key, receipt_mint_result_v2::kWitnessRoles);
  // Plain Anchored is not enough here. That is stricter than verify_receipt_v1_state, which still
  // answers VerifiedLocalOnly for an anchored witness that is not independent.
  if (anchored.code != trust_anchor::AnchorResolution::AnchoredIndependent) return fail(kInvalidWitnessTrustAnchor);
  // Only the presence of the proofs is required. Whether they hold a current head is checked in
  // verify_consistency, which needs one.
  if (!receipt->transparency_proofs) return fail(kIncompleteProof);
  return std::move(*receipt);
}

// The receipt must be the one that witness returned for this same answer, because its public key
// is the key both heads are checked against. The two branches differ in how they read and verify
// the heads; both end by filling the span, and the path is checked in one place below.
std::expected<void, Error> verify_consistency(const json::Value& answer, const v1::ReceiptV1& receipt,
                                              const schemas::ReceiptRecordV3_Consistency& consistency,
                                              std::optional<std::string_view> tenant) {
  // The earlier head is turned back into JSON because its format depends on the answer: the v2
  // reader takes it for a mint result, the v1 reader for a bare receipt.
  const json::Value previous_json = schemas::to_object(consistency->previous_tree_head);
  LogSpan span;
  // Kept alive for span's views.
  std::optional<merkle::SignedTreeHead> v1_previous;
  std::optional<sth_v2::SignedTreeHeadV2> v2_previous, v2_current;

  if (is_mint_result(answer)) {
    auto previous = sth_v2::SignedTreeHeadV2::read_from_value(previous_json);
    if (!previous) return std::unexpected(Error(std::move(previous.error())));
    const json::Value* sth = answer.find("sth");
    // A missing `sth` is replaced by a default value, so the reader judges it and no null pointer
    // is dereferenced.
    auto current = sth_v2::SignedTreeHeadV2::read_from_value(sth != nullptr ? *sth : json::Value());
    if (!current) return std::unexpected(Error(std::move(current.error())));
    // Without a given tenant, the current head's own tenant is used, which still forces the
    // earlier head to belong to the same tenant. The view may point into `current`, so it must not
    // be used after the move below.
    const std::string_view log_tenant = tenant ? *tenant : std::string_view(current->tenant);
    for (const sth_v2::SignedTreeHeadV2* head : {&*previous, &*current}) {
      if (auto ok = head->verify(log_tenant, receipt.public_key); !ok)
        return std::unexpected(Error(ok.error().to_string()));
    }
    // Tree sizes and roots can be compared only within one log, and heads of different epochs do
    // not belong to the same one.
    if (previous->epoch != current->epoch) return fail(kInvalidConsistencyLogIdentity);
    v2_previous = std::move(*previous);
    v2_current = std::move(*current);
    // The views are taken from the optionals after the moves. Views of the local heads could
    // dangle, since moving a short string does not carry its buffer along and the locals end with
    // this branch.
    span = {v2_previous->tree_size, v2_current->tree_size, v2_previous->root_hash, v2_current->root_hash};
  } else {
    auto previous = merkle::SignedTreeHead::read_from_value(previous_json);
    if (!previous) return std::unexpected(Error(std::move(previous.error())));
    if (!receipt.transparency_proofs || !receipt.transparency_proofs->sth_curr) return fail(kIncompleteProof);
    // The current head stays inside the caller's receipt, which outlives this call, so only the
    // earlier head has to be moved out of the branch.
    const merkle::SignedTreeHead& current = *receipt.transparency_proofs->sth_curr;
    if (auto ok = previous->verify(receipt.public_key); !ok) return ok;
    if (auto ok = current.verify(receipt.public_key); !ok) return ok;
    v1_previous = std::move(*previous);
    span = {v1_previous->tree_size, current.tree_size, v1_previous->root_hash, current.root_hash};
  }

  std::vector<merkle::Hash> path;
  path.reserve(consistency->path.size());
  // Path entries keep their order, as the proof consumes them in sequence. One bad entry ends the
  // check before either root is decoded.
  for (const std::string& entry : consistency->path) {
    auto h = decode_hash(entry);
    if (!h) return std::unexpected(std::move(h.error()));
    path.push_back(*h);
  }
  const auto old_root = decode_hash(span.old_root);
  if (!old_root) return std::unexpected(old_root.error());
  const auto new_root = decode_hash(span.new_root);
  if (!new_root) return std::unexpected(new_root.error());
  return merkle::verify_consistency_proof(span.old_size, span.new_size, path, *old_root, *new_root);
}

// The hash and tenant are settled first, since the later parts are compared with them: the witness
// with both, the consistency proof with the tenant. Each optional part is checked only when
// present, so a record holding just an attestation passes on that alone.
std::expected<std::string, Error> integrity(const schemas::ReceiptRecordV3& record,
                                            std::optional<std::string_view> expected_hash,
                                            std::optional<std::string_view> expected_tenant) {
  const json::Value attestation = schemas::to_object(record.attestation);
  const bool v3 = is_v3_object(attestation);
  std::string hash;
  // The tenant comes from the checked record, so that a `source` written as an array binds too.
  std::optional<std::string> attestation_tenant;
  if (v3) {
    auto verified = verified_v3(attestation);
    if (!verified) return std::unexpected(std::move(verified.error()));
    hash = std::move(verified->hash);
    attestation_tenant = std::move(verified->tenant);
  } else {
    // For an older attestation no tenant is learned, so attestation_tenant stays empty and only
    // expected_tenant can bind the witness.
    auto verified = verified_hash(attestation, WitnessReceipts::NotAccepted);
    if (!verified) return std::unexpected(std::move(verified.error()));
    hash = std::move(*verified);
  }
  if (expected_hash && hash != *expected_hash) return fail(kInvalidAttestationHash);
  std::optional<std::string> tenant = std::move(attestation_tenant);
  if (expected_tenant) {
    // An attestation for tenant "a" with "b" expected fails. An older attestation with "b"
    // expected goes on with "b", and with nothing expected the witness is checked without a
    // tenant.
    if (tenant && *tenant != *expected_tenant) return fail(kInvalidTenantBinding);
    tenant = std::string(*expected_tenant);
  }

  if (record.sarvek) {
    const json::Value answer = schemas::to_object(*record.sarvek);
    auto receipt = witness(answer, tenant, nullptr);
    if (!receipt) return std::unexpected(std::move(receipt.error()));
    // This ties the witness to this attestation; without it, a valid receipt for another artifact
    // would pass. The texts are compared exactly, so a difference in letter case is a mismatch.
    if (receipt->attestation_hash != hash) return fail(kWitnessedDifferentArtifact);
    if (record.consistency) {
      if (auto ok = verify_consistency(answer, *receipt, *record.consistency, tenant); !ok)
        return std::unexpected(std::move(ok.error()));
    }
  } else if (record.consistency) {
    // Without a witness answer there is neither a current head nor a key to check the earlier head
    // with.
    return fail(kConsistencyRequiresWitness);
  }

  if (record.evidence) {
    // Evidence can be judged only against a commitment in a v3 attestation, so evidence beside an
    // older attestation is refused even if that attestation verified.
    if (!v3 || attestation.find("evidence_commitment") == nullptr) return fail(kMissingPrivateContentCommitment);
    if (auto ok = attestation_v3::validate_payload_shape(attestation, *record.evidence); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  return hash;
}

verify_state::ArtifactVerdict verify_record_artifact(const json::Value& value) {
  auto record = schemas::ReceiptRecordV3::read_from_value(value);
  if (!record) {
    // The filled message begins with "invalid_schema", so classify_err answers InvalidSchema
    // whatever the reader's own text says.
    return {ArtifactKind::ReceiptRecordV3,
            verify_state::classify_err(message::fill(kUnreadableRecord, record.error()))};
  }
  // The message alone picks the verdict: "incomplete_proof" gives IncompleteProof, while "invalid
  // tenant binding" holds none of the listed words and gives Unknown.
  if (auto ok = integrity(*record, std::nullopt, std::nullopt); !ok)
    return {ArtifactKind::ReceiptRecordV3, verify_state::classify_err(ok.error().message())};
  return {ArtifactKind::ReceiptRecordV3, VerifyState::VerifiedLocalOnly};
}

}  // namespace varnel::receipt_record
