/*
 * Checks a witness receipt in two stages. verify_with_witness_key ties the receipt to the
 * attestation it embeds, then copies the signed facts into a Receipt, whose verify judges the form
 * of the texts, the witness signature and last the transparency proofs. The signature covers the
 * facts as compact JSON while the Merkle leaf hashes their canonical JSON, and both start from
 * get_signed_payload. Checking stops at the first failure, so the order of the steps decides which
 * error a caller sees when several things are wrong.
 */
#include "attestation/sarvek_receipt_v2.h"

#include "attestation/witness_facts.h"
#include "platform/base64.h"
#include "platform/json/writer.h"

namespace varnel {
namespace {

std::expected<void, Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
std::expected<void, Error> fail(std::string_view message) { return fail(std::string(message)); }

bool is_hash_hex(std::string_view text) noexcept { return sarvek_receipt_v2::is_hex_of_length(text, 64); }

// The first entry of `texts` that is not 64 hex characters.
std::optional<std::size_t> first_non_hash(const std::vector<std::string>& texts) {
  // An empty list has no bad entry and passes. For one good text followed by two bad ones the
  // result is 1, the index the caller prints.
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!is_hash_hex(texts[i])) return i;
  return std::nullopt;
}

// Root text form, then that the signature decodes, of a tree head carried by the receipt.
std::expected<void, Error> check_tree_head_form(const merkle::SignedTreeHead& head, std::string_view root_message,
                                                std::string_view signature_message) {
  if (!is_hash_hex(head.root_hash)) return fail(root_message);
  // Only whether the text decodes is judged here; the bytes are dropped and their length is not
  // looked at.
  if (auto decoded = base64::decode(head.signature); !decoded)
    return std::unexpected(Error::wrap(std::string(signature_message), decoded.error()));
  return {};
}

// Every text of the proofs in its expected form, checked with the receipt's own texts before the
// signature, so that a malformed proof is refused for its form before any hash is computed.
std::expected<void, Error> check_proofs_form(const merkle::TransparencyProofs& proofs) {
  const merkle::InclusionProof& inclusion = proofs.inclusion_proof;
  if (!is_hash_hex(inclusion.root_hash)) return fail(sarvek_receipt_v2::kInclusionRootForm);
  if (auto bad = first_non_hash(inclusion.hashes))
    return fail("inclusion_proof.hashes[" + std::to_string(*bad) + "] must be 64 hex characters");
  // A missing sth_curr passes this form check; Receipt::verify refuses it later, once the witness
  // signature has held.
  if (proofs.sth_curr) {
    if (auto ok = check_tree_head_form(*proofs.sth_curr, sarvek_receipt_v2::kSthCurrRootForm,
                                       sarvek_receipt_v2::kSthCurrSignatureBase64);
        !ok)
      return ok;
  }
  if (proofs.sth_prev) {
    if (auto ok = check_tree_head_form(*proofs.sth_prev, sarvek_receipt_v2::kSthPrevRootForm,
                                       sarvek_receipt_v2::kSthPrevSignatureBase64);
        !ok)
      return ok;
  }
  if (proofs.consistency_path) {
    if (auto bad = first_non_hash(*proofs.consistency_path))
      return fail("consistency_path[" + std::to_string(*bad) + "] must be 64 hex characters");
  }
  return {};
}

}  // namespace

namespace sarvek_receipt_v2 {

bool is_hex_of_length(std::string_view text, std::size_t length) noexcept {
  if (text.size() != length) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

json::Value Receipt::get_signed_payload() const { return witness_facts::signed_body(*this); }

std::string Receipt::signing_payload() const { return json::write_compact(get_signed_payload()); }

std::expected<void, Error> Receipt::verify(std::string_view witness_public_key_b64) const {
  if (!is_hash_hex(attestation_hash)) return fail(kAttestationHashForm);
  if (!is_hash_hex(binary_hash)) return fail(kBinaryHashForm);
  if (!is_hash_hex(network_state_hash)) return fail(kNetworkStateHashForm);
  auto signature_bytes = base64::decode(signature);
  if (!signature_bytes)
    return std::unexpected(Error::wrap(std::string(kWitnessSignatureBase64), signature_bytes.error()));
  if (transparency_proofs) {
    if (auto ok = check_proofs_form(*transparency_proofs); !ok) return ok;
  }

  const std::string payload = signing_payload();
  // The key is decoded after the form checks, so a receipt with a malformed hash reports that hash
  // even when the key is malformed too.
  auto key_bytes = base64::decode(witness_public_key_b64);
  if (!key_bytes) return std::unexpected(Error::wrap(std::string(kMalformedPublicKeyBase64), key_bytes.error()));
  auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return std::unexpected(Error::wrap(std::string(kMalformedPublicKeyBytes), key.error()));
  if (auto ok = crypto::ed25519_verify(*key, payload, *signature_bytes); !ok)
    return std::unexpected(Error::wrap(std::string(kInvalidSignature), ok.error()));

  if (!transparency_proofs) return {};
  const merkle::TransparencyProofs& proofs = *transparency_proofs;
  if (!proofs.sth_curr) return fail(kIncompleteProof);
  const merkle::InclusionProof& inclusion = proofs.inclusion_proof;
  const merkle::SignedTreeHead& current = *proofs.sth_curr;
  // Ties the leaf only to the root that the proof itself names. The two comparisons below tie that
  // root and size to sth_curr, and the check of sth_curr under the witness key ties them to the
  // witness. Without any one of these links the inclusion would not rest on a signed tree head.
  if (auto ok = inclusion.verify_with_receipt(*this); !ok) return ok;
  // The roots are compared as text, so the same digest in another letter case is a mismatch,
  // although the form check accepts both cases.
  if (inclusion.root_hash != current.root_hash)
    return fail("inclusion proof root " + inclusion.root_hash + " does not match witness STH root " +
                current.root_hash);
  if (inclusion.tree_size != current.tree_size)
    return fail("inclusion proof tree_size " + std::to_string(inclusion.tree_size) +
                " does not match witness STH tree_size " + std::to_string(current.tree_size));
  if (auto ok = current.verify(witness_public_key_b64); !ok) return ok;
  return proofs.verify(witness_public_key_b64);
}

}  // namespace sarvek_receipt_v2

namespace merkle {

// The leaf is hashed from this receipt's own facts, so a proof made for a receipt with other facts
// does not fit it.
std::expected<void, Error> InclusionProof::verify_with_receipt(const sarvek_receipt_v2::Receipt& receipt) const {
  auto canonical = crypto::canonical_json(receipt.get_signed_payload());
  if (!canonical)
    return std::unexpected(Error::wrap(std::string(sarvek_receipt_v2::kCanonicalizeReceipt), canonical.error()));
  return verify(hash_leaf(*canonical));
}

}  // namespace merkle

namespace sarvek_receipt_v2 {

VARNEL_RECORD_IMPL(SarvekReceipt)

std::expected<void, Error> SarvekReceipt::verify_with_witness_key(std::string_view witness_public_key_b64) const {
  // The dot is part of the test: "2.0" and "2.13" pass, "2" and "20.1" do not.
  if (!schema_version.starts_with("2.")) return fail("unsupported receipt schema_version " + schema_version);
  if (auto ok = attestation.verify(); !ok) return ok;
  auto computed = attestation.attestation_hash();
  if (!computed) return std::unexpected(std::move(computed.error()));
  // The witness signs only the hash, so this comparison is what extends its signature to the
  // embedded attestation. In the message, "expected" is the receipt's claim and "got" the computed
  // value.
  if (attestation_hash != *computed)
    return fail("attestation_hash mismatch: expected " + attestation_hash + ", got " + *computed);
  // An attestation without a network part has no epoch to compare and goes on to the signature.
  if (attestation.network_attestation && attestation.network_attestation->heartbeat_epoch != heartbeat_epoch)
    return fail("network_attestation heartbeat_epoch " +
                std::to_string(attestation.network_attestation->heartbeat_epoch) + " != receipt heartbeat_epoch " +
                std::to_string(heartbeat_epoch));
  return verifier_receipt().verify(witness_public_key_b64);
}

sarvek_receipt_v2::Receipt SarvekReceipt::verifier_receipt() const {
  // The values are matched to Receipt's members by position. Several neighbours share a type, such
  // as binary_hash and network_state_hash, so reordering the members there without doing so here
  // would still compile and would put values under the wrong names in the signed payload.
  return sarvek_receipt_v2::Receipt{attestation_hash, heartbeat_epoch, binary_hash, network_state_hash,
                                    mono_counter,     wall_time_ns,    signature,   transparency_proofs};
}

}  // namespace sarvek_receipt_v2
}  // namespace varnel
