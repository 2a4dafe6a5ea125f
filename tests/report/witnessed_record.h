#pragma once
// The signed v3 fixtures as the command line sees them, and the deployment that vouches for them: the
// receipt record witnessed by the receipt mint result fixture (with the log's earlier head and the
// consistency proof from it), a manifest anchoring the fixtures' witness as independent beside a
// binding signer, an interim registry publishing the fixtures' attestation key for the record's tenant,
// and the context naming that scope.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "attestation/merkle.h"
#include "attestation/merkle_tree_builder.h"
#include "attestation/sth_v2.h"
#include "attestation/v1/receipt.h"
#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "report/deployment_fixture.h"
#include "source_dir.h"

namespace varnel::report_test {

// A record fixture read from the source tree.
inline json::Value fixture_file(const std::string& family, const std::string& name) {
  std::ifstream in(test_support::source_dir() + "/tests/schemas/" + family + "/fixtures/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  if (!v) std::abort();
  return std::move(*v);
}

// The fixtures' keys: each seed is the SHA-256 of its label.
inline crypto::SigningKey fixture_signing_key(std::string_view label) {
  const crypto::Digest seed = crypto::sha256_digest(label);
  return *crypto::SigningKey::from_seed_bytes(crypto::as_chars(seed));
}
inline const crypto::SigningKey kFixtureWitness = fixture_signing_key("varnel-verify fixture: witness");
inline const crypto::SigningKey kFixtureSigner = fixture_signing_key("varnel-verify fixture: attestation signer");

// The receipt record fixture witnessed by the mint result fixture (leaf 5 of the tenant's log of 9),
// with the log's head at 6 leaves and the consistency proof from it.
inline json::Value minted_record() {
  json::Value record = fixture_file("attestation_v3", "ReceiptRecordV3");
  const json::Value mint = fixture_file("receipt_mint_result", "ReceiptMintResultV2");
  std::vector<merkle::Hash> leaves;
  for (int i = 0; i < 9; ++i) leaves.push_back(merkle::hash_leaf("acme-corp entry " + std::to_string(i)));
  leaves[5] = *v1::ReceiptV1::read_from_value(*mint.find("receipt"))->leaf_hash();
  const merkle::testing::MerkleTreeBuilder log(std::move(leaves));

  sth_v2::SignedTreeHeadV2 previous{"acme-corp", 3, 6, 1733913006, hex::encode(log.subtree_root(0, 6)), {}};
  previous.signature = base64::encode(crypto::as_chars(kFixtureWitness.sign(*previous.signable_bytes())));
  json::Value path = json::Value::array();
  for (const merkle::Hash& h : log.consistency_path(6)) path.as_array().push_back(json::Value::string(hex::encode(h)));
  record.set("sarvek", mint);
  record.set("consistency", json::Value::object({{"previous_tree_head", *sth_v2::SignedTreeHeadV2::to_value(previous)},
                                                 {"path", std::move(path)}}));
  return record;
}

// Manifest, witness (independent) and binding-signer anchors.
inline std::string fixture_manifest() {
  using trust_anchor::AnchorRole;
  return manifest_bytes({trust_anchor_build::anchor(AnchorRole::Manifest, pub(kManifestKey), false),
                         trust_anchor_build::anchor(AnchorRole::Witness, pub(kFixtureWitness), true),
                         trust_anchor_build::anchor(AnchorRole::BindingSigner, pub(kBindingSigner), false)});
}

// The attestation key published for acme-corp/d1/prod around the fixtures' signing time.
inline json::Value fixture_registry_body() {
  json::Value entry = registry_entry(kFixtureSigner);
  entry.set("tenant_id", json::Value::string("acme-corp"));
  entry.set("not_before_ns", json::Value::string("1733900000000000000"));
  entry.set("not_after_ns", json::Value::string("1734000000000000000"));
  json::Value body = registry_body();
  body.set("entries", json::Value::array({std::move(entry)}));
  return body;
}

// The context naming that scope inside the registry's window.
inline json::Value fixture_context() {
  return *json::parse(R"({"expected_tenant":"acme-corp","expected_deployment":"d1","expected_environment":"prod",)"
                      R"("now_ns":"150"})");
}

}  // namespace varnel::report_test
