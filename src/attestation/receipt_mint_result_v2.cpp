#include "attestation/receipt_mint_result_v2.h"

#include "attestation/merkle.h"
#include "attestation/sth_v2.h"
#include "core/decimal_string.h"
#include "platform/hex.h"
#include "schemas/runtime/field_check.h"

namespace varnel::receipt_mint_result_v2 {
namespace {

using Failure = std::unexpected<ReceiptMintResultV2VerifyError>;

// The integer of a proof or head number, accepting exactly what the records' reader accepts: a
// canonical decimal text. A sign or leading zero would let two texts compared below name one number.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!schemas::field_check::is_u64_string(text)) return std::nullopt;
  const auto v = decimal_string::parse_decimal(text, UINT64_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

}  // namespace

std::expected<v1::ReceiptV1, ReceiptMintResultV2VerifyError> verify_result(
    const schemas::ReceiptMintResultV2& result, std::optional<std::string_view> expected_tenant,
    const trust_anchor::TrustAnchorSet* anchors) {
  using E = ReceiptMintResultV2VerifyError;
  if (result.schema != schemas::kReceiptMintResultV2Schema) return Failure(E::InvalidSchema);
  schemas::Read<v1::ReceiptV1> receipt = v1::ReceiptV1::read_from_value(result.receipt);
  if (!receipt) return Failure(E::InvalidSchema);
  // The mint result carries its own proof; a receipt that brings proofs of its own is not a bare one.
  if (receipt->transparency_proofs) return Failure(E::InvalidSchema);
  if (!receipt->verify()) return Failure(E::InvalidSignature);
  if (anchors != nullptr &&
      anchors->resolve(receipt->public_key, kWitnessRoles).code != trust_anchor::AnchorResolution::AnchoredIndependent)
    return Failure(E::InvalidTrustAnchor);

  const auto leaf = receipt->leaf_hash();
  if (!leaf || hex::encode(*leaf) != result.leaf_hash) return Failure(E::InvalidHash);

  const schemas::InclusionProof& proof = result.inclusion_proof;
  const auto leaf_index = parse_u64(proof.leaf_index);
  const auto proof_size = parse_u64(proof.tree_size);
  if (!leaf_index || !proof_size) return Failure(E::IncompleteProof);
  const merkle::InclusionProof inclusion{*leaf_index, *proof_size, proof.hashes, proof.root_hash};
  if (!inclusion.verify(*leaf)) return Failure(E::InvalidHash);
  // Compared as texts: both readers demand canonical decimals, so equal sizes have equal texts.
  if (proof.root_hash != result.sth.root_hash || proof.tree_size != result.sth.tree_size)
    return Failure(E::InvalidHash);

  const auto epoch = parse_u64(result.sth.epoch);
  const auto head_size = parse_u64(result.sth.tree_size);
  const auto timestamp = parse_u64(result.sth.timestamp);
  if (!epoch || !head_size || !timestamp) return Failure(E::IncompleteProof);
  const sth_v2::SignedTreeHeadV2 head{result.sth.tenant,   *epoch, *head_size, *timestamp, result.sth.root_hash,
                                      result.sth.signature};
  // The head is signed by the key that signed the receipt; every head failure, tenant ones included,
  // is a signature failure.
  if (!head.verify(expected_tenant.value_or(result.sth.tenant), receipt->public_key))
    return Failure(E::InvalidSignature);
  return std::move(*receipt);
}

}  // namespace varnel::receipt_mint_result_v2
