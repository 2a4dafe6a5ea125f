// Receipt mint results made here with the fixture witness seed: a bare v1 receipt placed as leaf 5 of
// a tenant's log of 9 leaves under a signed v2 head. They verify; each step's failure gives its verdict
// word in the order of the steps; every single-byte change of a signed or hashed member fails; huge
// proof numbers are handled without undefined arithmetic.

#include "attestation/receipt_mint_result_v2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "attestation/merkle_tree_builder.h"
#include "attestation/sth_v2.h"
#include "attestation/v3_fixtures.h"
#include "platform/json/writer.h"
#include "test_support.h"
#include "trust/trust_keys.h"

namespace varnel::receipt_mint_result_v2 {
namespace {

using merkle::testing::MerkleTreeBuilder;
using schemas::ReceiptMintResultV2;
using trust_anchor::AnchorRole;
using E = ReceiptMintResultV2VerifyError;

constexpr std::uint64_t kLeafIndex = 5;
constexpr std::uint64_t kLogSize = 9;

std::string outcome(const std::expected<v1::ReceiptV1, E>& r) {
  return r ? std::string("ok") : std::string(r.error().debug_name());
}

// The receipt of the v3 receipt-record fixture: the witness's bare receipt over the observation.
json::Value fixture_receipt() { return *v3_test::record_fixture("ReceiptRecordV3").find("sarvek"); }

// The head of `result` signed again by `key` after an edit of its members.
void sign_head(ReceiptMintResultV2& result, const crypto::SigningKey& key) {
  const schemas::SignedTreeHeadV2& h = result.sth;
  const sth_v2::SignedTreeHeadV2 head{
      h.tenant, std::stoull(h.epoch), std::stoull(h.tree_size), std::stoull(h.timestamp), h.root_hash, {}};
  result.sth.signature = base64::encode(crypto::as_chars(key.sign(*head.signable_bytes())));
}

// A mint result for `receipt_json` in `tenant`'s log, everything signed by the witness seed.
ReceiptMintResultV2 mint(const json::Value& receipt_json, std::string tenant = "acme-corp") {
  const v1::ReceiptV1 receipt = *v1::ReceiptV1::read_from_value(receipt_json);
  std::vector<merkle::Hash> leaves;
  for (std::uint64_t i = 0; i < kLogSize; ++i)
    leaves.push_back(merkle::hash_leaf("acme-corp entry " + std::to_string(i)));
  leaves[kLeafIndex] = *receipt.leaf_hash();
  const MerkleTreeBuilder log(std::move(leaves));
  const std::string root = hex::encode(log.root());

  ReceiptMintResultV2 r;
  r.schema = "varnel.receipt_mint_result.v2";
  r.receipt = receipt_json;
  r.leaf_hash = hex::encode(*receipt.leaf_hash());
  r.inclusion_proof = {std::to_string(kLeafIndex), std::to_string(kLogSize), {}, root};
  for (const merkle::Hash& h : log.inclusion_path(kLeafIndex)) r.inclusion_proof.hashes.push_back(hex::encode(h));
  r.sth = {std::move(tenant), "3", root, "1733913726", std::to_string(kLogSize), {}};
  r.namespace_declaration_hash = crypto::sha256_hex("varnel-verify fixture: namespace declaration");
  r.replayed = false;
  sign_head(r, v3_test::witness());
  return r;
}

trust_anchor::TrustAnchorSet anchors_with(AnchorRole role, bool independent) {
  const std::string key = v3_test::b64_public_key(v3_test::witness());
  trust_anchor::TrustAnchorSet set;
  set.schema = std::string(trust_anchor::kManifestSchema);
  set.anchors.push_back(
      {"other", AnchorRole::Witness, "Ed25519", trust_test::pub_b64(trust_test::key_of(4)), "active", true});
  set.anchors.push_back({"witness", role, "Ed25519", key, "active", independent});
  return set;
}

TEST(ReceiptMintResultV2, AMintResultMadeWithTheWitnessSeedVerifies) {
  const ReceiptMintResultV2 result = mint(fixture_receipt());
  auto verified = verify_result(result, std::nullopt, nullptr);
  ASSERT_TRUE(verified) << verified.error().debug_name();
  EXPECT_EQ(*v1::ReceiptV1::to_value(*verified),
            *v1::ReceiptV1::to_value(*v1::ReceiptV1::read_from_value(fixture_receipt())));
  EXPECT_EQ(outcome(verify_result(result, "acme-corp", nullptr)), "ok");
  // The fixture is such a mint result, and reads from its JSON to the same record.
  const auto fixture = ReceiptMintResultV2::read_from_value(v3_test::record_fixture("ReceiptMintResultV2"));
  ASSERT_TRUE(fixture) << fixture.error();
  EXPECT_EQ(*fixture, result);
}

TEST(ReceiptMintResultV2, StepsFailInOrderWithTheirVerdictWords) {
  const ReceiptMintResultV2 good = mint(fixture_receipt());
  const crypto::SigningKey stranger = trust_test::key_of(10);
  auto changed = [&](std::function<void(ReceiptMintResultV2&)> edit) {
    ReceiptMintResultV2 r = good;
    edit(r);
    return r;
  };
  auto receipt_with = [&](std::string_view member, json::Value value) {
    json::Value receipt = fixture_receipt();
    receipt.set(member, std::move(value));
    return receipt;
  };
  // A proof valid against a root of its own, and a head over that root signed by the witness.
  const MerkleTreeBuilder other_log(kLogSize);
  // clang-format off
  const struct {
    ReceiptMintResultV2 result;
    std::optional<std::string_view> tenant;
    std::string verdict;
  } cases[] = {
      {changed([](auto& r) { r.schema = "varnel.receipt_mint_result.v3"; }), {}, "InvalidSchema"},
      {changed([](auto& r) {
         r.schema = "varnel.receipt_mint_result.v2 ";
         r.receipt = json::Value();
       }),
       {}, "InvalidSchema"},
      {changed([](auto& r) { r.receipt = json::Value::string("receipt"); }), {}, "InvalidSchema"},
      {changed([&](auto& r) { r.receipt = receipt_with("extra", json::Value::integer(1)); }), {}, "InvalidSchema"},
      {changed([&](auto& r) {
         r.receipt = receipt_with("transparency_proofs",
                                  test_support::parse(R"({"inclusion_proof":{"leaf_index":"0","tree_size":"1",)"
                                                      R"("hashes":[],"root_hash":""},"sth_curr":null,)"
                                                      R"("sth_prev":null,"consistency_path":null})"));
       }),
       {}, "InvalidSchema"},
      {changed([&](auto& r) { r.receipt = receipt_with("mono_counter", json::Value::string("731905")); }), {},
       "InvalidSignature"},
      {changed([&](auto& r) { r.receipt = receipt_with("key_id", json::Value::string("0000000000000000")); }), {},
       "InvalidSignature"},
      {changed([&](auto& r) { r.receipt = receipt_with("artifact_type", json::Value::string("varnel.receipt.v2")); }),
       {}, "InvalidSignature"},
      {changed([](auto& r) { r.leaf_hash = std::string(64, '0'); }), {}, "InvalidHash"},
      {changed([](auto& r) { r.inclusion_proof.hashes[1] = std::string(64, '0'); }), {}, "InvalidHash"},
      {changed([](auto& r) { r.inclusion_proof.hashes.pop_back(); }), {}, "InvalidHash"},
      {changed([](auto& r) { r.inclusion_proof.leaf_index = "4"; }), {}, "InvalidHash"},
      {changed([](auto& r) { r.inclusion_proof.hashes[0] = "not hex"; }), {}, "InvalidHash"},
      // A proof good for its own root, and a head (signed) that names another.
      {changed([&](auto& r) {
         r.sth.root_hash = hex::encode(other_log.root());
         sign_head(r, v3_test::witness());
       }),
       {}, "InvalidHash"},
      {changed([&](auto& r) {
         r.sth.tree_size = "10";
         sign_head(r, v3_test::witness());
       }),
       {}, "InvalidHash"},
      // Numbers a reader would refuse: only a mint result built in memory holds them.
      {changed([](auto& r) { r.inclusion_proof.leaf_index = "five"; }), {}, "IncompleteProof"},
      {changed([](auto& r) { r.inclusion_proof.tree_size = ""; }), {}, "IncompleteProof"},
      {changed([](auto& r) { r.sth.epoch = "18446744073709551616"; }), {}, "IncompleteProof"},
      {changed([](auto& r) { r.sth.timestamp = "-1"; }), {}, "IncompleteProof"},
      // Spellings the reader refuses, even where proof and head agree on them.
      {changed([](auto& r) { r.inclusion_proof.leaf_index = "+5"; }), {}, "IncompleteProof"},
      {changed([](auto& r) { r.inclusion_proof.tree_size = r.sth.tree_size = "09"; }), {}, "IncompleteProof"},
      {changed([](auto& r) { r.sth.epoch = "03"; }), {}, "IncompleteProof"},
      // The head: signed by the receipt's key only, tenant errors included, all signature failures.
      {changed([&](auto& r) { sign_head(r, stranger); }), {}, "InvalidSignature"},
      {changed([](auto& r) { r.sth.epoch = "4"; }), {}, "InvalidSignature"},
      {mint(fixture_receipt(), "default"), {}, "InvalidSignature"},
      {mint(fixture_receipt(), "default"), "default", "InvalidSignature"},
      {mint(fixture_receipt(), "Acme"), {}, "InvalidSignature"},
      {good, "globex", "InvalidSignature"},
      {good, "acme-corp", "ok"},
      // Carried for the caller, never verified.
      {changed([](auto& r) { r.namespace_declaration_hash = std::string(64, '1'); }), {}, "ok"},
      {changed([](auto& r) { r.replayed = true; }), {}, "ok"},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(outcome(verify_result(c.result, c.tenant, nullptr)), c.verdict)
        << json::write_compact(*ReceiptMintResultV2::to_value(c.result)).substr(0, 300);
}

TEST(ReceiptMintResultV2, OnlyAnIndependentWitnessAnchorPasses) {
  const ReceiptMintResultV2 good = mint(fixture_receipt());
  // clang-format off
  const std::pair<trust_anchor::TrustAnchorSet, std::string> cases[] = {
      {anchors_with(AnchorRole::Witness, true), "ok"},
      {anchors_with(AnchorRole::ReceiptService, true), "ok"},
      {anchors_with(AnchorRole::Witness, false), "InvalidTrustAnchor"},
      {anchors_with(AnchorRole::Tovrin, true), "InvalidTrustAnchor"},
      {anchors_with(AnchorRole::Sidecar, true), "InvalidTrustAnchor"},
      {trust_anchor::TrustAnchorSet{}, "InvalidTrustAnchor"},
  };
  // clang-format on
  for (const auto& [set, verdict] : cases) EXPECT_EQ(outcome(verify_result(good, std::nullopt, &set)), verdict);
  // The receipt's own signature is checked first; the trust anchor before the hashes.
  const auto dependent = anchors_with(AnchorRole::Witness, false);
  ReceiptMintResultV2 bad_receipt = good;
  bad_receipt.receipt.set("mono_counter", json::Value::string("1"));
  EXPECT_EQ(outcome(verify_result(bad_receipt, std::nullopt, &dependent)), "InvalidSignature");
  ReceiptMintResultV2 bad_leaf = good;
  bad_leaf.leaf_hash = std::string(64, 'f');
  EXPECT_EQ(outcome(verify_result(bad_leaf, std::nullopt, &dependent)), "InvalidTrustAnchor");
}

TEST(ReceiptMintResultV2, HugeProofNumbersAreRefusedWithoutOverflow) {
  // Sizes at the top of the 64-bit range ask for 63 and 64 path entries; the path is wrong, never UB.
  // clang-format off
  const struct {
    std::string leaf_index;
    std::string tree_size;
    std::size_t path_length;
  } cases[] = {
      {"18446744073709551614", "18446744073709551615", 63},
      {"0", "18446744073709551615", 64},
      {"9223372036854775808", "18446744073709551615", 64},
      {"18446744073709551615", "18446744073709551615", 64},
  };
  // clang-format on
  for (const auto& c : cases) {
    ReceiptMintResultV2 r = mint(fixture_receipt());
    r.inclusion_proof.leaf_index = c.leaf_index;
    r.inclusion_proof.tree_size = c.tree_size;
    r.inclusion_proof.hashes.assign(c.path_length, std::string(64, 'a'));
    EXPECT_EQ(outcome(verify_result(r, std::nullopt, nullptr)), "InvalidHash") << c.leaf_index;
  }
}

TEST(ReceiptMintResultV2VerifyError, PrintsItsVerdictWordAndDebugsAsItsName) {
  // clang-format off
  const std::tuple<E, std::string_view, std::string_view> variants[] = {
      {E::InvalidSchema, "invalid_schema", "InvalidSchema"},
      {E::InvalidSignature, "invalid_signature", "InvalidSignature"},
      {E::InvalidTrustAnchor, "invalid_trust_anchor", "InvalidTrustAnchor"},
      {E::InvalidHash, "invalid_hash", "InvalidHash"},
      {E::IncompleteProof, "incomplete_proof", "IncompleteProof"},
  };
  // clang-format on
  for (const auto& [error, word, name] : variants) {
    EXPECT_EQ(error.to_string(), word);
    EXPECT_EQ(error.debug_name(), name);
  }
}

TEST(ReceiptMintResultV2, EverySingleByteChangeOfASignedOrHashedMemberFails) {
  const json::Value good = *ReceiptMintResultV2::to_value(mint(fixture_receipt()));
  // The verdict a change of each member gives, by path prefix; the first match decides.
  // clang-format off
  const std::pair<std::string_view, std::string_view> verdicts[] = {
      {"schema", "InvalidSchema"},         {"receipt.", "InvalidSignature"},     {"leaf_hash", "InvalidHash"},
      {"inclusion_proof.", "InvalidHash"}, {"sth.root_hash", "InvalidHash"},     {"sth.tree_size", "InvalidHash"},
      {"sth.", "InvalidSignature"},        {"namespace_declaration_hash", "ok"}, {"replayed", "ok"},
  };
  // clang-format on
  int verified = 0;
  for (const std::string& path : v3_test::leaf_paths(good)) {
    const auto* verdict = std::ranges::find_if(verdicts, [&](const auto& v) { return path.starts_with(v.first); });
    ASSERT_NE(verdict, std::end(verdicts)) << path;
    for (const json::Value& other : v3_test::single_byte_changes(v3_test::at(good, path))) {
      const auto result = ReceiptMintResultV2::read_from_value(v3_test::edited(good, {{path, other}}));
      if (!result) continue;  // refused by the reader: a failure too
      EXPECT_EQ(outcome(verify_result(*result, std::nullopt, nullptr)), verdict->second)
          << path << " " << json::write_compact(other);
      ++verified;
    }
  }
  EXPECT_GT(verified, 60);
}

}  // namespace
}  // namespace varnel::receipt_mint_result_v2
