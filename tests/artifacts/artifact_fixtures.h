#pragma once
// One signed artifact of every kind, made here with the v3 fixture keys (the attestation signer signs
// attestations and envelopes, the witness signs receipts and tree heads), for the artifact verification
// tests of the library and of the program.

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/fingerprint_signed.h"
#include "attestation/attestation_v2.h"
#include "attestation/attestation_v3.h"
#include "attestation/merkle_tree_builder.h"
#include "attestation/sarvek_receipt_v2.h"
#include "attestation/sth_v2.h"
#include "attestation/v1/control_plane.h"
#include "attestation/v1/receipt.h"
#include "attestation/v3_fixtures.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/value.h"
#include "test_support.h"
#include "trust/trust_anchor.h"

namespace varnel::artifact_test {

using test_support::sign_b64;
using v3_test::signer;
using v3_test::witness;

inline std::string b64(std::string_view bytes) { return base64::encode(bytes); }
inline const std::string kHexA(64, 'a');
inline const std::string kHexB(64, 'b');

inline json::Value l0_envelope(const crypto::SigningKey& key = signer()) {
  json::Value v = test_support::parse(
      R"({"schema_version":"1.0.0","artifact_type":"varnel.l0_envelope.v1","envelope_id":"env-1",
      "operation_id":"op-1","operation_sequence":"7","service_id":"pellan","operation_type":"prompt",
      "timestamp_ns":"1700000000123456789","evidence_hash":")" +
      kHexA + R"(","cpr_hash":"",
      "control_plane_results":{"schema_version":"cpr.v1","controls":[{"control_id":"pii","control_type":"detector",
        "stage":"input","status":"pass","score":0.5,"findings":[],"triggers_review":false}]},
      "sampling_decision":{"level":"L1","sample_value":"42","prf_tag":"tag"},"key_id":"any"})");
  v.set("cpr_hash",
        json::Value::string(*v1::ControlPlaneResultsV1::read_from_value(*v.find("control_plane_results"))->hash_hex()));
  v.set("public_key", json::Value::string(v3_test::b64_public_key(key)));
  v.set("signature", json::Value::string(sign_b64(key, *v1::wire_signing_bytes(v, v1::kDomainL0Envelope))));
  return v;
}

inline json::Value l2_envelope(const crypto::SigningKey& key = signer()) {
  json::Value v = test_support::parse(
      R"({"schema_version":"1.0.0","artifact_type":"varnel.l2_envelope.v1","envelope_id":"ev-1",
      "subject_attestation_hash":")" +
      kHexA + R"(","event_type":"drift.detected","timestamp_ns":"5",
      "evidence_hash":")" +
      kHexB + R"(","event_hash":"","event_payload":{"kind":"drift","tags":["a"]},
      "key_id":"kid"})");
  v.set("event_hash", json::Value::string(crypto::sha256_hex(*crypto::canonical_json(*v.find("event_payload")))));
  v.set("public_key", json::Value::string(v3_test::b64_public_key(key)));
  v.set("signature", json::Value::string(sign_b64(key, *v1::wire_signing_bytes(v, v1::kDomainL2Envelope))));
  return v;
}

// A v1 tree head of the witness log, signed by `key`.
inline merkle::SignedTreeHead v1_head(const crypto::SigningKey& key, std::uint64_t size, const merkle::Hash& root) {
  merkle::SignedTreeHead head{size, 1700000000 + size, hex::encode(root), {}};
  head.signature = sign_b64(key, *head.signable_bytes());
  return head;
}

// The leaves of the witness's v1 log: others around the receipt's own leaf at index 5 of 9.
inline merkle::testing::MerkleTreeBuilder v1_log(const merkle::Hash& receipt_leaf) {
  std::vector<merkle::Hash> leaves;
  for (int i = 0; i < 9; ++i) leaves.push_back(merkle::hash_leaf("other-" + std::to_string(i)));
  leaves[5] = receipt_leaf;
  return merkle::testing::MerkleTreeBuilder(std::move(leaves));
}

// A v1 receipt by `key` over `attestation_hash`; with proofs, leaf 5 of a log of 9 under a current head.
inline v1::ReceiptV1 receipt_v1_record(std::string attestation_hash, bool with_proofs,
                                       const crypto::SigningKey& key = witness()) {
  v1::ReceiptV1 r;
  r.schema_version = "1.0.0";
  r.artifact_type = "varnel.receipt.v1";
  r.attestation_hash = std::move(attestation_hash);
  r.heartbeat_epoch = 7;
  r.binary_hash = kHexB;
  r.network_state_hash = std::string(64, 'c');
  r.mono_counter = 1234;
  r.wall_time_ns = "1700000000000000000";
  r.public_key = v3_test::b64_public_key(key);
  r.key_id = v1::key_id_from_bytes(crypto::as_chars(key.public_key()));
  r.signature = sign_b64(key, *r.signable_bytes());
  if (with_proofs) {
    const auto log = v1_log(*r.leaf_hash());
    merkle::TransparencyProofs proofs;
    proofs.inclusion_proof = {5, 9, {}, hex::encode(log.root())};
    for (const merkle::Hash& h : log.inclusion_path(5)) proofs.inclusion_proof.hashes.push_back(hex::encode(h));
    proofs.sth_curr = v1_head(key, 9, log.root());
    r.transparency_proofs = proofs;
  }
  return r;
}
inline json::Value receipt_v1(bool with_proofs = true) {
  return *v1::ReceiptV1::to_value(receipt_v1_record(kHexA, with_proofs));
}

inline attestation_v2::Attestation attestation_v2_record(const crypto::SigningKey& key = signer()) {
  attestation_v2::Attestation a;
  a.id = a.operation_id = "att-1";
  a.service_id = "svc";
  a.operation_type = "attest:x";
  a.timestamp_ns = 1700000000000000000;
  a.evidence_hash = "e";
  a.control_plane_results = json::Value::object();
  a.cpr_hash = *attestation_v2::canonical_hash_hex(a.control_plane_results);
  a.sampling_decision = {"L0", 0, std::string(64, '0')};
  a.network_attestation = attestation_v2::NetattRef{"varnel.netatt-ref.v1", "n", "ok", 9};
  (void)a.sign_at_schema_version(key, attestation_v2::kSigningSchemaVersion);
  return a;
}
inline json::Value attestation_v2() { return *attestation_v2::Attestation::to_value(attestation_v2_record()); }

// The witness's receipt over the legacy attestation, leaf 5 of a log of 7 that grew from 3.
inline json::Value sarvek_receipt(const crypto::SigningKey& attestation_key = signer()) {
  sarvek_receipt_v2::SarvekReceipt r;
  r.schema_version = "2.0.0";
  r.timestamp_ns = 1;
  r.epoch_id = "epoch-1";
  r.heartbeat_epoch = 9;
  r.attestation = attestation_v2_record(attestation_key);
  r.attestation_hash = *r.attestation.attestation_hash();
  r.binary_hash = kHexB;
  r.network_state_hash = std::string(64, 'c');
  r.mono_counter = 12;
  r.wall_time_ns = "1700000000000000001";
  r.public_key = v3_test::b64_public_key(witness());
  const sarvek_receipt_v2::Receipt facts = r.verifier_receipt();
  r.signature = sign_b64(witness(), facts.signing_payload());
  std::vector<merkle::Hash> leaves;
  for (int i = 0; i < 7; ++i) leaves.push_back(merkle::hash_leaf("leaf-" + std::to_string(i)));
  leaves[5] = merkle::hash_leaf(*crypto::canonical_json(facts.get_signed_payload()));
  const merkle::testing::MerkleTreeBuilder log(leaves);
  merkle::TransparencyProofs& proofs = r.transparency_proofs;
  proofs.inclusion_proof = {5, 7, {}, hex::encode(log.root())};
  for (const merkle::Hash& h : log.inclusion_path(5)) proofs.inclusion_proof.hashes.push_back(hex::encode(h));
  proofs.sth_curr = v1_head(witness(), 7, log.root());
  return *sarvek_receipt_v2::SarvekReceipt::to_value(r);
}

inline json::Value attestation_v3() { return v3_test::record_fixture("AttestationV3"); }

// The observation's record: its attestation, the witness's bare receipt and the private evidence.
inline json::Value receipt_record_v3() { return v3_test::record_fixture("ReceiptRecordV3"); }

// A v2 head of the tenant's log, signed by `key`.
inline json::Value v2_head(std::string tenant, std::uint64_t epoch, std::uint64_t size, const merkle::Hash& root,
                           const crypto::SigningKey& key = witness()) {
  sth_v2::SignedTreeHeadV2 head{std::move(tenant), epoch, size, 1733913000 + size, hex::encode(root), {}};
  head.signature = sign_b64(key, *head.signable_bytes());
  return *sth_v2::SignedTreeHeadV2::to_value(head);
}

// The mint result fixture's log: leaf 5 of 9 is the record's receipt; the others are the texts
// "acme-corp entry <i>".
inline merkle::testing::MerkleTreeBuilder mint_log() {
  const json::Value mint = v3_test::record_fixture("ReceiptMintResultV2");
  std::vector<merkle::Hash> leaves;
  for (int i = 0; i < 9; ++i) leaves.push_back(merkle::hash_leaf("acme-corp entry " + std::to_string(i)));
  leaves[5] = *v1::ReceiptV1::read_from_value(*mint.find("receipt"))->leaf_hash();
  return merkle::testing::MerkleTreeBuilder(std::move(leaves));
}

inline json::Value hex_path(const std::vector<merkle::Hash>& hashes) {
  json::Array out;
  for (const merkle::Hash& h : hashes) out.push_back(json::Value::string(hex::encode(h)));
  return json::Value::array(std::move(out));
}

// The observation's record witnessed by a receipt mint result, with the log's head at 6 leaves (same
// epoch, same tenant) and the consistency proof from it to the current head.
inline json::Value receipt_record_v3_minted() {
  json::Value record = receipt_record_v3();
  record.set("sarvek", v3_test::record_fixture("ReceiptMintResultV2"));
  const auto log = mint_log();
  json::Value consistency = json::Value::object();
  consistency.set("previous_tree_head", v2_head("acme-corp", 3, 6, log.subtree_root(0, 6)));
  consistency.set("path", hex_path(log.consistency_path(6)));
  record.set("consistency", std::move(consistency));
  return record;
}

// The witness's receipt with proofs over the record's attestation.
inline v1::ReceiptV1 receipt_record_v1_over_fixture() {
  return receipt_v1_record(*attestation_v3::hash(*receipt_record_v3().find("attestation")), true);
}

// The observation's record witnessed by a bare v1 receipt with proofs, with the log's v1 head at 6
// leaves and the consistency proof from it.
inline json::Value receipt_record_v3_v1_log() {
  json::Value record = receipt_record_v3();
  const v1::ReceiptV1 receipt = receipt_record_v1_over_fixture();
  record.set("sarvek", *v1::ReceiptV1::to_value(receipt));
  const auto log = v1_log(*receipt.leaf_hash());
  json::Value consistency = json::Value::object();
  consistency.set("previous_tree_head",
                  *merkle::SignedTreeHead::to_value(v1_head(witness(), 6, log.subtree_root(0, 6))));
  consistency.set("path", hex_path(log.consistency_path(6)));
  record.set("consistency", std::move(consistency));
  return record;
}

inline json::Value generic_envelope(const crypto::SigningKey& key = signer()) {
  json::Value v = test_support::parse(R"({"artifact_id":"run-7","kind":"export","rows":[1,2.50,"x"]})");
  v.set("signature", json::Value::string(sign_b64(key, *crypto::canonical_json(v))));
  v.set("signing_public_key", json::Value::string(v3_test::b64_public_key(key)));
  return v;
}

inline json::Value intent_declaration(const crypto::SigningKey& key = signer()) {
  return *fingerprint_signed::sign(
      test_support::parse(R"({"declaration_id":"decl-1","artifact_id":"decl-1","intent":"summarise"})"), key);
}

inline json::Value policy_document(const crypto::SigningKey& key = signer()) {
  return *fingerprint_signed::sign(
      test_support::parse(R"({"id":"pol-1","content_hash":"","rules":[{"allow":"read"}]})"), key);
}

// A manifest in memory: the fixture signer as tovrin, the witness under `witness_role` with the
// independence given. Its self-signature is not made: the verifiers take a checked set.
inline trust_anchor::TrustAnchorSet anchors(trust_anchor::AnchorRole witness_role = trust_anchor::AnchorRole::Witness,
                                            bool independent = true) {
  trust_anchor::TrustAnchorSet set;
  set.schema = std::string(trust_anchor::kManifestSchema);
  set.anchors.push_back(
      {"tovrin", trust_anchor::AnchorRole::Tovrin, "Ed25519", v3_test::b64_public_key(signer()), "active", false});
  set.anchors.push_back(
      {"witness", witness_role, "Ed25519", v3_test::b64_public_key(witness()), "active", independent});
  return set;
}

// A manifest that anchors neither fixture key.
inline trust_anchor::TrustAnchorSet foreign_anchors() {
  trust_anchor::TrustAnchorSet set;
  set.schema = std::string(trust_anchor::kManifestSchema);
  set.anchors.push_back({"other", trust_anchor::AnchorRole::Witness, "Ed25519",
                         v3_test::b64_public_key(test_support::key_from(77)), "active", true});
  return set;
}

}  // namespace varnel::artifact_test
