// Sarvek witness receipts: a receipt made here over a signed attestation, placed in a small witness log
// with current and previous tree heads, verified end to end; then each step's failure.

#include "attestation/sarvek_receipt_v2.h"

#include <gtest/gtest.h>

#include <functional>

#include "attestation/merkle_tree_builder.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::sarvek_receipt_v2 {
namespace {
using attestation_v2::Attestation;
using attestation_v2::canonical_hash_hex;
using attestation_v2::kSigningSchemaVersion;
using attestation_v2::NetattRef;

using test_support::key_from;
using test_support::message_of;

using merkle::testing::MerkleTreeBuilder;

std::string b64(std::string_view bytes) { return base64::encode(bytes); }
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(c));
  return s;
}

// In a tree of 7, leaf 5 needs three path entries: leaf 4, leaf 6 and the root over leaves 0 to 3.
// The previous head covers leaves 0 to 2 only, so the receipt's leaf was added after it.
constexpr std::uint64_t kLeafIndex = 5;
constexpr std::uint64_t kTreeSize = 7;
constexpr std::uint64_t kPreviousSize = 3;

// Holds one valid, sealed receipt and the keys behind it. GoogleTest builds a new fixture object
// for each test, so a change made in one test cannot reach another.
class WitnessReceipt : public ::testing::Test {
 protected:
  const crypto::SigningKey tovrin = key_from(3);
  const crypto::SigningKey witness = key_from(9);
  const std::string witness_key = b64(crypto::as_chars(witness.public_key()));
  // Must stay the last of these fields: members are initialised in declaration order, and make()
  // uses both keys and witness_key.
  SarvekReceipt receipt = make();

  // Builds a tree head signed by `key`. The timestamp grows with the size, so the head over 3
  // leaves is dated before the one over 7.
  static merkle::SignedTreeHead head(const crypto::SigningKey& key, std::uint64_t size, const merkle::Hash& root) {
    merkle::SignedTreeHead sth{size, 1700000000 + size, hex::encode(root), {}};
    // The signature is still empty when the bytes are taken, so verification holds only because
    // those bytes do not depend on it.
    sth.signature = b64(crypto::as_chars(key.sign(*sth.signable_bytes())));
    return sth;
  }

  // The six facts as the witness signs them and as the log hashes them, written out by hand.
  static std::string compact_facts(const SarvekReceipt& r) {
    // Integers appear as quoted strings. Values go in without escaping, so this form is right only
    // for facts that hold no quotation marks or control characters.
    return R"({"attestation_hash":")" + r.attestation_hash + R"(","heartbeat_epoch":")" +
           std::to_string(r.heartbeat_epoch) + R"(","binary_hash":")" + r.binary_hash + R"(","network_state_hash":")" +
           r.network_state_hash + R"(","mono_counter":")" + std::to_string(r.mono_counter) + R"(","wall_time_ns":")" +
           r.wall_time_ns + R"("})";
  }
  // The same facts with their names in alphabetical order: binary_hash moves ahead of
  // heartbeat_epoch, and mono_counter ahead of network_state_hash.
  static std::string sorted_facts(const SarvekReceipt& r) {
    return R"({"attestation_hash":")" + r.attestation_hash + R"(","binary_hash":")" + r.binary_hash +
           R"(","heartbeat_epoch":")" + std::to_string(r.heartbeat_epoch) + R"(","mono_counter":")" +
           std::to_string(r.mono_counter) + R"(","network_state_hash":")" + r.network_state_hash +
           R"(","wall_time_ns":")" + r.wall_time_ns + R"("})";
  }

  // Signs the facts with the witness key and rebuilds the log around the receipt's leaf. The bytes
  // come from the receipt itself; the first test pins them against the hand-written forms.
  void seal(SarvekReceipt& r) const {
    // Taken once, so the signature and the log leaf cover the same facts. Any edit of a fact must
    // come before seal(), or both go stale.
    const sarvek_receipt_v2::Receipt facts = r.verifier_receipt();
    r.signature = b64(crypto::as_chars(witness.sign(facts.signing_payload())));
    std::vector<merkle::Hash> leaves;
    for (std::uint64_t i = 0; i < kTreeSize; ++i) leaves.push_back(merkle::hash_leaf("leaf-" + std::to_string(i)));
    // The other leaves are fillers; this one is replaced before the tree is built, so the root and
    // both paths commit to the receipt.
    leaves[kLeafIndex] = merkle::hash_leaf(*crypto::canonical_json(facts.get_signed_payload()));
    const MerkleTreeBuilder log(leaves);
    merkle::TransparencyProofs& proofs = r.transparency_proofs;
    proofs.inclusion_proof.leaf_index = kLeafIndex;
    proofs.inclusion_proof.tree_size = kTreeSize;
    // seal() also runs on receipts that are already sealed; without this the new path would be
    // appended to the old one.
    proofs.inclusion_proof.hashes.clear();
    for (const merkle::Hash& h : log.inclusion_path(kLeafIndex))
      proofs.inclusion_proof.hashes.push_back(hex::encode(h));
    proofs.inclusion_proof.root_hash = hex::encode(log.root());
    proofs.sth_curr = head(witness, kTreeSize, log.root());
    // The root over the first three leaves of the same log, which is what lets the consistency
    // path join the two heads.
    proofs.sth_prev = head(witness, kPreviousSize, log.subtree_root(0, kPreviousSize));
    // Replaces any earlier path with an empty one, and gives the optional a value before the loop
    // writes through it.
    proofs.consistency_path.emplace();
    for (const merkle::Hash& h : log.consistency_path(kPreviousSize))
      proofs.consistency_path->push_back(hex::encode(h));
  }

  SarvekReceipt make() const {
    Attestation a;
    a.id = a.operation_id = "att-1";
    a.service_id = "svc";
    a.operation_type = "attest:x";
    a.timestamp_ns = 1700000000000000000;
    a.evidence_hash = "e";
    a.control_plane_results = json::Value::object();
    // Derived from the results, so they have to be assigned first.
    a.cpr_hash = *canonical_hash_hex(a.control_plane_results);
    a.sampling_decision = {"L0", 0, std::string(64, '0')};
    a.network_attestation = NetattRef{"varnel.netatt-ref.v1", "n", "ok", 9};
    // Signing comes after the fields are filled in, since a later edit breaks the signature, as
    // the "attestation changed" case shows. EXPECT is used because ASSERT needs a function that
    // returns void.
    EXPECT_TRUE(a.sign_at_schema_version(tovrin, kSigningSchemaVersion));

    SarvekReceipt r;
    r.schema_version = "2.0.0";
    r.timestamp_ns = 1;
    r.epoch_id = "epoch-1";
    // Equal to the 9 in the network attestation above; verification refuses a receipt where the
    // two differ.
    r.heartbeat_epoch = 9;
    // Has to be read before the next line moves the attestation away.
    r.attestation_hash = *a.attestation_hash();
    r.attestation = std::move(a);
    r.binary_hash = std::string(64, 'B');  // either case passes the form check
    r.network_state_hash = std::string(64, 'c');
    r.mono_counter = 12;
    r.wall_time_ns = "1700000000000000001";
    r.public_key = witness_key;
    seal(r);
    return r;
  }
};

TEST_F(WitnessReceipt, VerifiesEndToEndAndAfterAJsonRoundTrip) {
  EXPECT_EQ(message_of(receipt.verify_with_witness_key(witness_key)), "<ok>");

  // The witness signs the fixed-order compact form; the leaf is the sorted canonical form.
  const sarvek_receipt_v2::Receipt signed_part = receipt.verifier_receipt();
  EXPECT_EQ(signed_part.signing_payload(), compact_facts(receipt));
  EXPECT_EQ(*crypto::canonical_json(signed_part.get_signed_payload()), sorted_facts(receipt));
  EXPECT_TRUE(receipt.transparency_proofs.inclusion_proof.verify_with_receipt(signed_part));

  // Written as JSON (integers as numbers here, as an array there) and read back, it still verifies.
  json::Value form = *SarvekReceipt::to_value(receipt);
  // The reader must take these integers as JSON numbers too.
  form.set("heartbeat_epoch", json::Value::integer(9));
  form.set("mono_counter", json::Value::integer(12));
  auto read = SarvekReceipt::read_from_value(*json::parse(json::write_pretty(form)));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(message_of(read->verify_with_witness_key(witness_key)), "<ok>");
  json::Array elements;
  // Array elements carry no names, so their position alone assigns them, and this relies on
  // to_value writing members in the order the reader expects. The values are moved out, so `form`
  // is not used again.
  for (json::Member& m : form.as_object()) elements.push_back(std::move(m.value));
  auto from_array = SarvekReceipt::read_from_value(json::Value::array(elements));
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  EXPECT_EQ(message_of(from_array->verify_with_witness_key(witness_key)), "<ok>");

  // Dropping the last of the 13 elements must give a length error, not a default value for the
  // missing field.
  elements.pop_back();
  EXPECT_EQ(SarvekReceipt::read_from_value(json::Value::array(elements)).error(),
            "invalid length 12, expected struct SarvekReceipt with 13 elements");
  // An absent integer is an error that names the field; it is not read as 0.
  for (const char* member : {"heartbeat_epoch", "mono_counter", "timestamp_ns"}) {
    json::Value missing = *SarvekReceipt::to_value(receipt);
    missing.erase(member);
    EXPECT_EQ(SarvekReceipt::read_from_value(missing).error(), std::string("missing field `") + member + "`");
  }
}

TEST_F(WitnessReceipt, OnlyTheFixedOrderCompactFormIsSigned) {
  SarvekReceipt sorted = receipt;
  // Right key and right facts, but the bytes are those of the log leaf. The verifier must not
  // accept them in place of the signing form.
  sorted.signature = b64(crypto::as_chars(witness.sign(sorted_facts(sorted))));
  const auto r = sorted.verify_with_witness_key(witness_key);
  EXPECT_EQ(message_of(r), "invalid signature");
  EXPECT_EQ(r.error().causes().front(), "signature verification failed");

  // Quotation marks and control characters are escaped as compact JSON writes them.
  SarvekReceipt odd = receipt;
  // wall_time_ns is plain text with no check that it holds digits, so it can carry characters that
  // need escaping through both JSON forms.
  odd.wall_time_ns = "a\"b\n\x01";
  std::string escaped = compact_facts(receipt);
  // The hand-written form does not escape, so the expected text is made by putting the escaped
  // value where the old time stood.
  escaped.replace(escaped.find(receipt.wall_time_ns), receipt.wall_time_ns.size(), R"(a\"b\n\u0001)");
  EXPECT_EQ(odd.verifier_receipt().signing_payload(), escaped);
  seal(odd);
  EXPECT_EQ(message_of(odd.verify_with_witness_key(witness_key)), "<ok>");
}

TEST_F(WitnessReceipt, EachStepGivesItsMessage) {
  const std::string root = receipt.transparency_proofs.inclusion_proof.root_hash;
  // 32 bytes, so the length is right, but they encode y = 2, for which the curve has no point.
  // That gets the key past the base64 step and makes it fail on its bytes.
  const std::string off_curve = [] {
    std::string k(32, '\0');
    k[0] = 2;
    return b64(k);
  }();
  const crypto::SigningKey stranger = key_from(1);

  // Each case changes a copy of the receipt; `reseal` signs the facts and rebuilds the log afterwards.
  using Mutation = std::function<void(SarvekReceipt&)>;
  // The expected message shows which step stops the receipt, so the rows also pin the order of the
  // steps. Without `reseal` the signature and log stay as they were; rows that change a signed
  // fact without it must fail at a step before the signature, or at the signature itself.
  const struct {
    const char* name;
    Mutation mutate;
    bool reseal;
    std::string witness;  // empty: the witness's own key
    std::string message;
  } cases[] = {
      {"schema",
       [](SarvekReceipt& r) { r.schema_version = "1.0"; },
       false,
       {},
       "unsupported receipt schema_version 1.0"},
      {"attestation changed",
       [](SarvekReceipt& r) { r.attestation.id = "x"; },
       false,
       {},
       "invalid attestation signature"},
      {"hash in upper case",
       [](SarvekReceipt& r) { r.attestation_hash = upper(r.attestation_hash); },
       true,
       {},
       "attestation_hash mismatch: expected " + upper(receipt.attestation_hash) + ", got " + receipt.attestation_hash},
      {"heartbeat",
       [](SarvekReceipt& r) { r.heartbeat_epoch = 8; },
       true,
       {},
       "network_attestation heartbeat_epoch 9 != receipt heartbeat_epoch 8"},
      {"no netatt, any heartbeat",
       [&](SarvekReceipt& r) {
         // Removing the reference changes the signed attestation, so it is signed again and its
         // hash is copied into the receipt; resealing then covers the new hash. With no reference
         // there is nothing to compare the heartbeat with, and 8 passes.
         r.attestation.network_attestation.reset();
         (void)r.attestation.sign_at_schema_version(tovrin, kSigningSchemaVersion);
         r.attestation_hash = *r.attestation.attestation_hash();
         r.heartbeat_epoch = 8;
       },
       true,
       {},
       "<ok>"},
      {"binary_hash",
       [](SarvekReceipt& r) { r.binary_hash.pop_back(); },
       false,
       {},
       "binary_hash must be 64 hex characters"},
      {"network_state_hash",
       [](SarvekReceipt& r) { r.network_state_hash[3] = 'g'; },
       false,
       {},
       "network_state_hash must be 64 hex characters"},
      {"witness signature",
       [](SarvekReceipt& r) { r.signature = "abc"; },
       false,
       {},
       "witness_signature must be valid base64"},
      {"inclusion root",
       [](SarvekReceipt& r) { r.transparency_proofs.inclusion_proof.root_hash += "0"; },
       false,
       {},
       "inclusion_proof.root_hash must be 64 hex characters"},
      {"hashes[2] before a bad signature",
       [](SarvekReceipt& r) {
         // The last of the three path entries. An empty signature is valid base64 and fails only
         // when it is checked, so this message shows that the form checks finish first.
         r.transparency_proofs.inclusion_proof.hashes[2] = "z";
         r.signature = "";
       },
       false,
       {},
       "inclusion_proof.hashes[2] must be 64 hex characters"},
      {"sth_curr root",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_curr->root_hash = ""; },
       false,
       {},
       "sth_curr.root_hash must be 64 hex characters"},
      {"sth_curr signature",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_curr->signature = "="; },
       false,
       {},
       "sth_curr.signature must be valid base64"},
      {"sth_prev root",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_prev->root_hash = "x"; },
       false,
       {},
       "sth_prev.root_hash must be 64 hex characters"},
      {"sth_prev signature",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_prev->signature = "A"; },
       false,
       {},
       "sth_prev.signature must be valid base64"},
      {"consistency_path[1]",
       [](SarvekReceipt& r) { (*r.transparency_proofs.consistency_path)[1] = "0"; },
       false,
       {},
       "consistency_path[1] must be 64 hex characters"},
      {"key text", [](SarvekReceipt&) {}, false, "abc", "malformed public key base64"},
      {"key off the curve", [](SarvekReceipt&) {}, false, off_curve, "malformed public key bytes"},
      {"another witness key", [](SarvekReceipt&) {}, false, b64(crypto::as_chars(stranger.public_key())),
       "invalid signature"},
      {"empty signature", [](SarvekReceipt& r) { r.signature = ""; }, false, {}, "invalid signature"},
      {"fact changed after signing", [](SarvekReceipt& r) { r.mono_counter = 13; }, false, {}, "invalid signature"},
      {"no sth_curr",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_curr.reset(); },
       false,
       {},
       std::string(sarvek_receipt_v2::kIncompleteProof)},
      {"leaf not in the tree",
       [](SarvekReceipt& r) { r.transparency_proofs.inclusion_proof.leaf_index = 4; },
       false,
       {},
       "computed and expected Merkle roots do not match"},
      {"inclusion root in upper case",
       [](SarvekReceipt& r) {
         // Upper case passes the form check, and the Merkle check still succeeds. The comparison
         // with the head's root is by text, so it fails there.
         r.transparency_proofs.inclusion_proof.root_hash = upper(r.transparency_proofs.inclusion_proof.root_hash);
       },
       false,
       {},
       "inclusion proof root " + upper(root) + " does not match witness STH root " + root},
      {"tree size",
       [](SarvekReceipt& r) { r.transparency_proofs.sth_curr->tree_size = 8; },
       false,
       {},
       "inclusion proof tree_size 7 does not match witness STH tree_size 8"},
      {"sth_curr signed by another key",
       [&](SarvekReceipt& r) {
         // Only the signature changes. Root and size still match the inclusion proof, so the
         // receipt gets as far as the check of the head's signature.
         r.transparency_proofs.sth_curr->signature =
             b64(crypto::as_chars(stranger.sign(*r.transparency_proofs.sth_curr->signable_bytes())));
       },
       false,
       {},
       "invalid STH signature"},
      {"sth_prev signed by another key",
       [&](SarvekReceipt& r) {
         // The current head stays valid, which gives the previous head's failure its own message.
         r.transparency_proofs.sth_prev->signature =
             b64(crypto::as_chars(stranger.sign(*r.transparency_proofs.sth_prev->signable_bytes())));
       },
       false,
       {},
       "failed to verify previous STH signature"},
  };
  for (const auto& c : cases) {
    SarvekReceipt r = receipt;
    c.mutate(r);
    // Runs after the mutation so that the new facts are signed. It rewrites the signature and all
    // the proofs, so a row that damages one of those must leave `reseal` false.
    if (c.reseal) seal(r);
    // An empty `witness` selects the real key, so this table cannot test an empty key text. The
    // key passed here decides: the stranger's key fails although the receipt still carries the
    // witness's own public_key.
    EXPECT_EQ(message_of(r.verify_with_witness_key(c.witness.empty() ? witness_key : c.witness)), c.message) << c.name;
  }

  // A consistency path that does not join the two heads is refused by the consistency check itself.
  SarvekReceipt forked = receipt;
  std::vector<std::string>& path = *forked.transparency_proofs.consistency_path;
  // Guards the indexing below. Going from 3 to 7 leaves takes leaf 2, leaf 3, the root over leaves
  // 0 and 1, and the root over leaves 4 to 6.
  ASSERT_EQ(path.size(), 4u);
  // Both entries remain well-formed hex, so the form checks pass. Leaf 3 now stands where leaf 2
  // belongs, and the root rebuilt for the first three leaves comes out wrong.
  std::swap(path[0], path[1]);
  EXPECT_TRUE(message_of(forked.verify_with_witness_key(witness_key)).starts_with("old root mismatch"));

  // The signed part alone: its own first form check, and without proofs the signature suffices.
  sarvek_receipt_v2::Receipt bare = receipt.verifier_receipt();
  bare.transparency_proofs.reset();
  EXPECT_EQ(message_of(bare.verify(witness_key)), "<ok>");
  // In a full receipt the comparison with the attestation's own hash comes first and would report
  // a mismatch, so this form check is reached through the signed part alone.
  bare.attestation_hash = "short";
  EXPECT_EQ(message_of(bare.verify(witness_key)), "attestation_hash must be 64 hex characters");
  EXPECT_TRUE(sarvek_receipt_v2::is_hex_of_length(std::string(63, 'a') + "F", 64));
  // The length must match exactly; a longer string of valid digits is refused as well.
  EXPECT_FALSE(sarvek_receipt_v2::is_hex_of_length(std::string(64, 'a'), 63));
}

}  // namespace
}  // namespace varnel::sarvek_receipt_v2
