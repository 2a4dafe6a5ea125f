#pragma once
// The signed receipts of a governed episode: a legacy attestation per stage carrying the episode's tags,
// and the witness receipt over it, with a log of one leaf whose current tree head the witness signed.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "attestation/attestation_v2.h"
#include "attestation/merkle.h"
#include "attestation/sarvek_receipt_v2.h"
#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace varnel::episode_test {

// The legacy attestation of one stage, carrying `tags`, signed by `tovrin`.
inline attestation_v2::Attestation stage_attestation(const crypto::SigningKey& tovrin, attestation_v2::Tags tags) {
  attestation_v2::Attestation a;
  a.id = a.operation_id =
      "op-" + (tags.contains("stage") ? json::write_compact(tags.at("stage")) : std::string("none"));
  a.service_id = "scribe";
  a.operation_type = "attest:episode";
  a.timestamp_ns = 1700000000000000000;
  a.evidence_hash = std::string(64, 'e');
  a.control_plane_results = json::Value::object();
  a.cpr_hash = *attestation_v2::canonical_hash_hex(a.control_plane_results);
  a.sampling_decision = {"L0", 0, std::string(64, '0')};
  a.network_attestation = attestation_v2::NetattRef{"varnel.netatt-ref.v1", std::string(64, 'c'), "ok", 9};
  a.tags = std::move(tags);
  EXPECT_TRUE(a.sign_at_schema_version(tovrin, attestation_v2::kSigningSchemaVersion));
  return a;
}

// A witness receipt over the attestation: the witness's signature over the six facts and a log of one
// leaf whose current tree head the witness signed.
inline json::Value witness_receipt(const crypto::SigningKey& witness, attestation_v2::Attestation a) {
  sarvek_receipt_v2::SarvekReceipt r;
  r.schema_version = "2.0.0";
  r.timestamp_ns = 1;
  r.epoch_id = "epoch-1";
  r.heartbeat_epoch = 9;
  r.attestation_hash = *a.attestation_hash();
  r.attestation = std::move(a);
  r.binary_hash = std::string(64, 'b');
  r.network_state_hash = std::string(64, 'c');
  r.mono_counter = 12;
  r.wall_time_ns = "1700000000000000001";
  r.public_key = base64::encode(crypto::as_chars(witness.public_key()));
  const sarvek_receipt_v2::Receipt facts = r.verifier_receipt();
  r.signature = base64::encode(crypto::as_chars(witness.sign(facts.signing_payload())));
  const std::string root = hex::encode(merkle::hash_leaf(*crypto::canonical_json(facts.get_signed_payload())));
  r.transparency_proofs.inclusion_proof = {0, 1, {}, root};
  merkle::SignedTreeHead head{1, 1700000000, root, {}};
  head.signature = base64::encode(crypto::as_chars(witness.sign(*head.signable_bytes())));
  r.transparency_proofs.sth_curr = head;
  return *sarvek_receipt_v2::SarvekReceipt::to_value(r);
}

// The tags of one step of encounter "enc-7".
inline attestation_v2::Tags stage_tags(std::string_view stage, std::string_view prev) {
  return {{"encounter_id", json::Value::string("enc-7")},
          {"stage", json::Value::string(std::string(stage))},
          {"decision", json::Value::string("allow")},
          {"prev_step_hash", json::Value::string(std::string(prev))},
          {"customer_enforced.asr.verifiability", json::Value::string("verified")}};
}

// One element of the episode's receipt array.
inline json::Value episode_element(json::Value receipt, std::string_view hash) {
  return json::Value::object(
      {{"receipt", std::move(receipt)}, {"receipt_hash", json::Value::string(std::string(hash))}});
}

}  // namespace varnel::episode_test
