/*
 * Verifies a witness receipt from the inside out: fields first, then the signer's key id, then the
 * signature, then the optional log proofs. The same signable bytes serve as the signature's
 * preimage and as the Merkle leaf's input, so the signature and the log entry cover the same six
 * facts. One public key, carried in the receipt, checks both the receipt and the tree head.
 */
#include "attestation/v1/receipt.h"

#include "attestation/witness_facts.h"
#include "core/v1.h"
#include "platform/unicode.h"

namespace varnel::v1 {

VARNEL_RECORD_IMPL(ReceiptV1)

std::expected<std::string, Error> ReceiptV1::signable_bytes() const {
  return domain_separated_canonical_bytes(kDomainReceipt, witness_facts::signed_body(*this));
}

std::expected<merkle::Hash, Error> ReceiptV1::leaf_hash() const {
  auto bytes = signable_bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return merkle::hash_leaf(*bytes);
}

std::expected<void, Error> ReceiptV1::validate_payload() const {
  if (auto ok = validate_hex_64("attestation_hash", attestation_hash); !ok) return ok;
  if (auto ok = validate_hex_64("binary_hash", binary_hash); !ok) return ok;
  if (auto ok = validate_hex_64("network_state_hash", network_state_hash); !ok) return ok;
  if (unicode::trim(wall_time_ns).empty()) return std::unexpected(Error("wall_time_ns must be non-empty"));
  return {};
}

std::expected<void, Error> ReceiptV1::verify() const {
  if (auto ok = validate_v1_header(schema_version, artifact_type, kArtifactTypeReceipt); !ok) return ok;
  if (auto ok = validate_payload(); !ok) return ok;
  if (unicode::trim(key_id).empty())
    return std::unexpected(Error("receipt key_id missing: a witnessed receipt must record its signer key_id"));
  // The key id is not among the signed facts, so the signature does not cover it; deriving it
  // again from `public_key` is what ties the two together.
  auto derived = key_id_from_public_key(public_key);
  if (!derived) return std::unexpected(std::move(derived.error()));
  if (key_id != *derived)
    return std::unexpected(
        Error("receipt key_id mismatch: recorded " + key_id + ", derived " + *derived + " from public_key"));
  auto preimage = signable_bytes();
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  if (auto ok = verify_signed_artifact(public_key, signature, *preimage); !ok) return ok;

  // Proofs are optional: without them a valid signature is enough, but once present they must be
  // complete and pass every check below.
  if (!transparency_proofs) return {};
  const merkle::TransparencyProofs& proofs = *transparency_proofs;
  if (!proofs.sth_curr)
    return std::unexpected(Error(
        "incomplete_proof: transparency_proofs present without sth_curr (no witness STH binding the inclusion root)"));
  const merkle::InclusionProof& inclusion = proofs.inclusion_proof;
  const merkle::SignedTreeHead& current = *proofs.sth_curr;
  // The leaf is hashed from the preimage just verified, giving what `leaf_hash()` would without
  // building the bytes again.
  if (auto ok = inclusion.verify(merkle::hash_leaf(*preimage)); !ok) return ok;
  // An inclusion proof leads only to the root it names itself. Matching root and size with the
  // tree head carries that result over to the head whose signature is checked next; a proof for
  // size 8 is refused against a head of size 9.
  if (inclusion.root_hash != current.root_hash)
    return std::unexpected(
        Error("inclusion proof root " + inclusion.root_hash + " does not match witness STH root " + current.root_hash));
  if (inclusion.tree_size != current.tree_size)
    return std::unexpected(Error("inclusion proof tree_size " + std::to_string(inclusion.tree_size) +
                                 " does not match witness STH tree_size " + std::to_string(current.tree_size)));
  if (auto ok = current.verify(public_key); !ok) return ok;
  return proofs.verify(public_key);
}

}  // namespace varnel::v1
