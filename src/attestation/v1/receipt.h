#pragma once
// The v1 receipt ("varnel.receipt.v1"): a witness's signed statement that it saw an attestation, with
// the transparency proofs that place it in the witness's log. Only the six payload members are signed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "attestation/merkle.h"
#include "attestation/v1/codecs.h"
#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::v1 {

inline constexpr std::string_view kArtifactTypeReceipt = "varnel.receipt.v1";

struct ReceiptV1 {
  std::string schema_version;
  std::string artifact_type;
  std::string attestation_hash;
  std::uint64_t heartbeat_epoch = 0;
  std::string binary_hash;
  std::string network_state_hash;
  std::uint64_t mono_counter = 0;
  std::string wall_time_ns;  // signed exactly as carried
  std::string public_key;    // standard padded base64 of 32 bytes; also signs the tree heads
  std::string key_id;
  std::string signature;
  std::optional<merkle::TransparencyProofs> transparency_proofs;

  // Reading: an object, or an array of the members in declaration order (the proofs may be left off
  // the end); the error is the message text alone.
  VARNEL_RECORD(ReceiptV1);
  static constexpr auto describe() {
    using T = ReceiptV1;
    using namespace schemas;
    return record("ReceiptV1", required<&T::schema_version>("schema_version"),
                  required<&T::artifact_type>("artifact_type"), required<&T::attestation_hash>("attestation_hash"),
                  required<&T::heartbeat_epoch, codec::decimal_u64>("heartbeat_epoch"),
                  required<&T::binary_hash>("binary_hash"), required<&T::network_state_hash>("network_state_hash"),
                  required<&T::mono_counter, codec::decimal_u64>("mono_counter"),
                  required<&T::wall_time_ns>("wall_time_ns"), required<&T::public_key>("public_key"),
                  required<&T::key_id>("key_id"), required<&T::signature>("signature"),
                  optional<&T::transparency_proofs>("transparency_proofs"));
  }

  // "varnel.v1.receipt", a line feed, then the canonical JSON of the six signed members.
  std::expected<std::string, Error> signable_bytes() const;
  // The RFC 9162 leaf hash of the signable bytes.
  std::expected<merkle::Hash, Error> leaf_hash() const;
  // The three digests, then wall_time_ns not blank.
  std::expected<void, Error> validate_payload() const;
  // Header, payload, key id, signature and, when proofs are carried, the receipt's inclusion in a tree
  // head signed by the same key. Whether that key is trusted is the caller's question.
  std::expected<void, Error> verify() const;
};

}  // namespace varnel::v1
