#pragma once
// Sarvek witness receipts: the witness service's countersignature of a legacy attestation. The
// witness signs six facts (the attestation hash, a heartbeat epoch, two digests, a monotonic counter
// and a wall time) as compact JSON in a fixed, unsorted member order; the receipt's Merkle leaf is the
// canonical (sorted) JSON of the same six facts. The transparency proofs place that leaf in a tree
// head signed by the same witness key.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "attestation/attestation_v2.h"
#include "attestation/merkle.h"
#include "attestation/v1/codecs.h"
#include "platform/error.h"
#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::sarvek_receipt_v2 {

// Messages of the signed receipt check; verdicts are chosen from their words. The positional and
// numeric ones are built in sarvek_receipt_v2.cpp.
inline constexpr std::string_view kAttestationHashForm = "attestation_hash must be 64 hex characters";
inline constexpr std::string_view kBinaryHashForm = "binary_hash must be 64 hex characters";
inline constexpr std::string_view kNetworkStateHashForm = "network_state_hash must be 64 hex characters";
inline constexpr std::string_view kWitnessSignatureBase64 = "witness_signature must be valid base64";
inline constexpr std::string_view kInclusionRootForm = "inclusion_proof.root_hash must be 64 hex characters";
inline constexpr std::string_view kSthCurrRootForm = "sth_curr.root_hash must be 64 hex characters";
inline constexpr std::string_view kSthCurrSignatureBase64 = "sth_curr.signature must be valid base64";
inline constexpr std::string_view kSthPrevRootForm = "sth_prev.root_hash must be 64 hex characters";
inline constexpr std::string_view kSthPrevSignatureBase64 = "sth_prev.signature must be valid base64";
inline constexpr std::string_view kMalformedPublicKeyBase64 = "malformed public key base64";
inline constexpr std::string_view kMalformedPublicKeyBytes = "malformed public key bytes";
inline constexpr std::string_view kInvalidSignature = "invalid signature";
inline constexpr std::string_view kIncompleteProof =
    "incomplete_proof: transparency_proofs present without sth_curr (no witness STH binding the inclusion root)";
inline constexpr std::string_view kCanonicalizeReceipt = "failed to canonicalize receipt";

// Exactly `length` bytes, each 0-9, a-f or A-F.
bool is_hex_of_length(std::string_view text, std::size_t length) noexcept;

// The signed part of a witness receipt; built only from a SarvekReceipt.
struct Receipt {
  std::string attestation_hash;
  std::uint64_t heartbeat_epoch = 0;
  std::string binary_hash;
  std::string network_state_hash;
  std::uint64_t mono_counter = 0;
  std::string wall_time_ns;
  std::string signature;  // standard base64
  std::optional<merkle::TransparencyProofs> transparency_proofs;

  // The six signed facts, all strings, in the witness's order: attestation_hash, heartbeat_epoch,
  // binary_hash, network_state_hash, mono_counter, wall_time_ns.
  json::Value get_signed_payload() const;
  // The exact bytes the witness signs: the payload as compact JSON, that order, no white space.
  std::string signing_payload() const;
  // Forms of the texts, the witness signature, then the leaf's inclusion in the current tree head and
  // the tree heads' signatures, all under `witness_public_key_b64`.
  std::expected<void, Error> verify(std::string_view witness_public_key_b64) const;
};

// A witness receipt as the witness returns it: the attestation, its hash, the signed facts and the
// proofs. Every member is required.
struct SarvekReceipt {
  std::string schema_version;
  attestation_v2::Attestation attestation;
  u128 timestamp_ns = 0;  // carried, not signed
  std::string epoch_id;   // carried, not signed
  std::uint64_t heartbeat_epoch = 0;
  std::string attestation_hash;
  std::string binary_hash;
  std::string network_state_hash;
  std::uint64_t mono_counter = 0;
  std::string wall_time_ns;
  merkle::TransparencyProofs transparency_proofs;
  std::string public_key;  // the witness key, standard padded base64
  std::string signature;   // the witness signature over the facts, standard padded base64

  // An object, or an array of the 13 members in declared order.
  VARNEL_RECORD(SarvekReceipt);
  static constexpr auto describe() {
    using T = SarvekReceipt;
    using namespace schemas;
    using v1::codec::decimal_u128;
    using v1::codec::decimal_u64;
    return record("SarvekReceipt", required<&T::schema_version>("schema_version"),
                  required<&T::attestation>("attestation"), required<&T::timestamp_ns, decimal_u128>("timestamp_ns"),
                  required<&T::epoch_id>("epoch_id"), required<&T::heartbeat_epoch, decimal_u64>("heartbeat_epoch"),
                  required<&T::attestation_hash>("attestation_hash"), required<&T::binary_hash>("binary_hash"),
                  required<&T::network_state_hash>("network_state_hash"),
                  required<&T::mono_counter, decimal_u64>("mono_counter"), required<&T::wall_time_ns>("wall_time_ns"),
                  required<&T::transparency_proofs>("transparency_proofs"), required<&T::public_key>("public_key"),
                  required<&T::signature>("signature"));
  }

  // Version, the embedded attestation and its hash, the heartbeat binding, then the signed receipt
  // under `witness_public_key_b64`. Whether that key is trusted is the caller's question.
  std::expected<void, Error> verify_with_witness_key(std::string_view witness_public_key_b64) const;
  // The signed facts, signature and proofs; always carries the proofs.
  sarvek_receipt_v2::Receipt verifier_receipt() const;
};

}  // namespace varnel::sarvek_receipt_v2
