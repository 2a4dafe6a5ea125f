/*
 * Checks how a v1 receipt is serialized, hashed, verified and read from JSON, against receipts
 * signed with a fixed key and a small Merkle log built in memory. The fixture first makes a signed
 * receipt, then hashes it into the log and attaches the inclusion path, two signed tree heads and
 * the consistency path between them. The verification tests copy that receipt, change one thing at
 * a time and compare the resulting message, with "<ok>" standing for success. The reading test
 * builds JSON around the same signed values, so a receipt that was read correctly still verifies.
 */
#include <gtest/gtest.h>

#include "attestation/merkle_tree_builder.h"
#include "attestation/v1/receipt.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "test_support.h"

namespace varnel::v1 {
namespace {

using test_support::key_from;
using test_support::message_of;
using test_support::parse;
using test_support::public_key_of;
using test_support::sign_b64;

using merkle::testing::MerkleTreeBuilder;

// Takes a copy, so the caller's string keeps its case. Digits do not change, so the result differs
// from the input only if the hex text holds at least one letter.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(c));
  return s;
}

// Builds a head whose signature matches its own fields. Size, timestamp and root have to be in
// place before signing, because the signed bytes are derived from the head itself. A case that
// needs a validly signed but different head calls this again instead of editing a field.
merkle::SignedTreeHead tree_head(const crypto::SigningKey& key, std::uint64_t size, std::string root,
                                 std::uint64_t ts) {
  merkle::SignedTreeHead sth{size, ts, std::move(root), {}};
  sth.signature = sign_b64(key, *sth.signable_bytes());
  return sth;
}

// A witness receipt signed with a fixed seed, placed as leaf 5 of a log of 9 leaves that grew from 6.
class ReceiptTest : public ::testing::Test {
 protected:
  // The same key signs the receipt and both tree heads. Verification depends on this: a head
  // signed by another key is rejected even when its contents are right.
  const crypto::SigningKey key = key_from(31);

  // A complete signed receipt without transparency proofs. The signature comes last because it
  // covers the payload members set above it; changing one of them later requires signing again.
  ReceiptV1 bare() const {
    ReceiptV1 r;
    r.schema_version = "1.0.0";
    r.artifact_type = "varnel.receipt.v1";
    r.attestation_hash = std::string(64, 'a');
    r.heartbeat_epoch = 7;
    r.binary_hash = std::string(64, 'b');
    r.network_state_hash = std::string(64, 'c');
    r.mono_counter = 1234;
    r.wall_time_ns = "1700000000000000000";
    r.public_key = public_key_of(key);
    // The id is derived from the raw key bytes, not from the base64 text stored in public_key.
    r.key_id = key_id_from_bytes(crypto::as_chars(key.public_key()));
    r.signature = sign_b64(key, *r.signable_bytes());
    return r;
  }

  // The log's leaves: eight others around the receipt's own leaf at index 5.
  MerkleTreeBuilder log_for(const ReceiptV1& r) const {
    std::vector<merkle::Hash> leaves;
    // Fills all nine places, "other-0" to "other-8"; the next line then overwrites the one at
    // index 5.
    for (int i = 0; i < 9; ++i) leaves.push_back(merkle::hash_leaf("other-" + std::to_string(i)));
    // The index must agree with the path and the leaf_index used in witnessed(), or the inclusion
    // proof would be for a different leaf.
    leaves[5] = *r.leaf_hash();
    return MerkleTreeBuilder(std::move(leaves));
  }

  // Adds proofs to a bare receipt. This can happen after signing because neither the signed bytes
  // nor the leaf hash include the proofs; otherwise the leaf would depend on a root that depends
  // on the leaf.
  ReceiptV1 witnessed() const {
    ReceiptV1 r = bare();
    const MerkleTreeBuilder log = log_for(r);
    std::vector<std::string> path;
    // For leaf 5 of 9 the path has four hashes: leaf 4, the pair 6-7, the group 0-3, and the lone
    // leaf 8.
    for (const merkle::Hash& h : log.inclusion_path(5)) path.push_back(hex::encode(h));
    std::vector<std::string> consistency;
    for (const merkle::Hash& h : log.consistency_path(6)) consistency.push_back(hex::encode(h));
    const std::string root = hex::encode(log.root());
    merkle::TransparencyProofs proofs;
    proofs.inclusion_proof = {5, 9, path, root};
    // Size and root repeat those of the inclusion proof, since verification compares both pairs.
    proofs.sth_curr = tree_head(key, 9, root, 2000);
    // The older root covers leaves 0 to 5, so the receipt's leaf was the last one in that tree.
    // The size 6 must equal the argument given to consistency_path above.
    proofs.sth_prev = tree_head(key, 6, hex::encode(log.subtree_root(0, 6)), 1000);
    proofs.consistency_path = consistency;
    r.transparency_proofs = proofs;
    return r;
  }
};

TEST_F(ReceiptTest, SignableBytesAndLeafHash) {
  const ReceiptV1 r = bare();
  // The signed text is a prefix line followed by compact JSON with its members in alphabetical
  // order. Integers appear as quoted decimals, so epoch 7 is written as "7".
  const std::string expected = "varnel.v1.receipt\n{\"attestation_hash\":\"" + std::string(64, 'a') +
                               "\",\"binary_hash\":\"" + std::string(64, 'b') +
                               "\",\"heartbeat_epoch\":\"7\",\"mono_counter\":\"1234\",\"network_state_hash\":\"" +
                               std::string(64, 'c') + "\",\"wall_time_ns\":\"1700000000000000000\"}";
  EXPECT_EQ(*r.signable_bytes(), expected);
  // A leaf is hashed with a leading zero byte. The count-and-character constructor is needed
  // because a plain "\0" literal would convert to an empty string.
  EXPECT_EQ(*r.leaf_hash(), crypto::sha256_digest(std::string(1, '\0') + expected));

  // Only the six payload members enter the leaf.
  ReceiptV1 unsigned_parts = witnessed();
  unsigned_parts.public_key = "x";
  unsigned_parts.key_id = "y";
  unsigned_parts.signature = "z";
  unsigned_parts.schema_version = "9";
  unsigned_parts.transparency_proofs.reset();
  EXPECT_EQ(*unsigned_parts.leaf_hash(), *r.leaf_hash());
  ReceiptV1 later = r;
  // Changes the final digit from 0 to 1, a difference of one nanosecond, which is enough to give
  // another leaf.
  later.wall_time_ns.back() = '1';
  EXPECT_NE(*later.leaf_hash(), *r.leaf_hash());
}

TEST_F(ReceiptTest, SignedReceiptsVerify) {
  EXPECT_EQ(message_of(bare().verify()), "<ok>");
  EXPECT_EQ(message_of(witnessed().verify()), "<ok>");

  // Proofs with a current head and no previous one.
  ReceiptV1 current_only = witnessed();
  // The previous head and the consistency path are dropped together: with no older tree there is
  // nothing to be consistent with.
  current_only.transparency_proofs->sth_prev.reset();
  current_only.transparency_proofs->consistency_path.reset();
  EXPECT_EQ(message_of(current_only.verify()), "<ok>");

  // Surrounding spaces are no blank time and are signed as carried.
  ReceiptV1 spaced = bare();
  spaced.wall_time_ns = " 17 ";
  // The time is part of the payload, so the signature from bare() no longer fits and has to be
  // renewed.
  spaced.signature = sign_b64(key, *spaced.signable_bytes());
  EXPECT_EQ(message_of(spaced.verify()), "<ok>");
  EXPECT_NE(spaced.signable_bytes()->find(R"("wall_time_ns":" 17 ")"), std::string::npos);
}

TEST_F(ReceiptTest, VerifyFailures) {
  const ReceiptV1 good = witnessed();
  const crypto::SigningKey other = key_from(32);
  // Changes a copy and keeps the old signature. For members outside the payload, such as key_id or
  // the proofs, that signature still holds, so the failure comes from the member's own check; for
  // payload members such as mono_counter the signature itself fails.
  auto edit = [&](auto change) {
    ReceiptV1 r = good;
    change(r);
    return r;
  };
  // Signs again after the change, so that a malformed payload member is rejected for its form and
  // not for a stale signature.
  auto resigned = [&](auto change) {
    ReceiptV1 r = good;
    change(r);
    r.signature = sign_b64(key, *r.signable_bytes());
    return r;
  };
  const merkle::TransparencyProofs& proofs = *good.transparency_proofs;
  const std::string root = proofs.inclusion_proof.root_hash;
  const std::string derived = good.key_id;

  struct Case {
    const char* name;
    ReceiptV1 receipt;
    std::string message;
  };
  // Each case starts from the sound receipt and breaks one link. The path cases flip the low bit
  // of one character, so a '6' becomes a '7' and the length stays the same. Appending a fifth hash
  // instead gives "wrong proof size 5, expected 4". A head for size 10 is properly signed, which
  // leaves the size comparison as the thing that fails.
  const Case cases[] = {
      {"sound", good, "<ok>"},
      {"version changed after signing", edit([](auto& r) { r.schema_version = "1.0.1"; }),
       "unsupported v1 schema_version 1.0.1"},
      {"type changed after signing", edit([](auto& r) { r.artifact_type = "varnel.l0_envelope.v1"; }),
       "unsupported v1 artifact_type varnel.l0_envelope.v1"},
      {"attestation hash upper case", resigned([](auto& r) { r.attestation_hash = upper(r.attestation_hash); }),
       "attestation_hash must be 64 lowercase hex characters"},
      {"binary hash short", resigned([](auto& r) { r.binary_hash.pop_back(); }),
       "binary_hash must be 64 lowercase hex characters"},
      {"network hash long", resigned([](auto& r) { r.network_state_hash += "0"; }),
       "network_state_hash must be 64 lowercase hex characters"},
      {"time of spaces", resigned([](auto& r) { r.wall_time_ns = " \t "; }), "wall_time_ns must be non-empty"},
      {"no key id", edit([](auto& r) { r.key_id = "  "; }),
       "receipt key_id missing: a witnessed receipt must record its signer key_id"},
      {"key id with a trailing space", edit([](auto& r) { r.key_id += " "; }),
       "receipt key_id mismatch: recorded " + derived + " , derived " + derived + " from public_key"},
      {"key id in upper case", edit([](auto& r) { r.key_id = upper(r.key_id); }),
       "receipt key_id mismatch: recorded " + upper(derived) + ", derived " + derived + " from public_key"},
      {"key not base64", edit([](auto& r) { r.public_key = "k"; }), "malformed public_key base64"},
      {"31-byte key with its own id", edit([](auto& r) {
         // Key and id are made from the same 31 bytes, so the id comparison passes and the key
         // length is what gets reported.
         r.public_key = base64::encode(std::string(31, 'k'));
         r.key_id = key_id_from_bytes(std::string(31, 'k'));
       }),
       "malformed v1 public key bytes"},
      {"another key with its own id", edit([&](auto& r) {
         // The id fits the new key, so the mismatch only shows when the receipt signature is
         // checked. The heads would not fit this key either, but the receipt signature is reported
         // first.
         r.public_key = public_key_of(other);
         r.key_id = key_id_from_bytes(crypto::as_chars(other.public_key()));
       }),
       "invalid v1 signature"},
      {"changed counter", edit([](auto& r) { r.mono_counter += 1; }), "invalid v1 signature"},
      {"changed epoch", edit([](auto& r) { r.heartbeat_epoch = 8; }), "invalid v1 signature"},
      {"signature not base64", edit([](auto& r) { r.signature = "s="; }), "malformed v1 signature"},
      {"empty signature", edit([](auto& r) { r.signature.clear(); }), "invalid v1 signature"},
      {"proofs without a current head", edit([](auto& r) { r.transparency_proofs->sth_curr.reset(); }),
       "incomplete_proof: transparency_proofs present without sth_curr (no witness STH binding the inclusion root)"},
      {"broken inclusion path", edit([](auto& r) { r.transparency_proofs->inclusion_proof.hashes[1][7] ^= 1; }),
       "computed and expected Merkle roots do not match"},
      {"inclusion path too long", edit([](auto& r) { r.transparency_proofs->inclusion_proof.hashes.push_back("00"); }),
       "wrong proof size 5, expected 4"},
      {"inclusion index past the size", edit([](auto& r) { r.transparency_proofs->inclusion_proof.leaf_index = 9; }),
       "leaf index 9 out of bounds for tree size 9"},
      {"inclusion root in upper case",
       edit([&](auto& r) { r.transparency_proofs->inclusion_proof.root_hash = upper(root); }),
       "inclusion proof root " + upper(root) + " does not match witness STH root " + root},
      {"head of another size", edit([&](auto& r) { r.transparency_proofs->sth_curr = tree_head(key, 10, root, 2000); }),
       "inclusion proof tree_size 9 does not match witness STH tree_size 10"},
      {"head signed by another key",
       edit([&](auto& r) { r.transparency_proofs->sth_curr = tree_head(other, 9, root, 2000); }),
       "invalid STH signature"},
      {"head changed after signing", edit([](auto& r) { r.transparency_proofs->sth_curr->timestamp += 1; }),
       "invalid STH signature"},
      {"previous head signed by another key", edit([&](auto& r) {
         // Keeps the old root, size and timestamp, so the signer is the only difference.
         r.transparency_proofs->sth_prev = tree_head(other, 6, r.transparency_proofs->sth_prev->root_hash, 1000);
       }),
       "failed to verify previous STH signature"},
      {"broken consistency path", edit([](auto& r) { r.transparency_proofs->consistency_path->front()[0] ^= 1; }),
       "old root mismatch: expected "},
      {"no consistency path", edit([](auto& r) { r.transparency_proofs->consistency_path.reset(); }),
       "consistency proof path missing for different tree sizes"},
  };
  for (const Case& c : cases) {
    const std::string msg = message_of(c.receipt.verify());
    // Failures are compared by prefix because some messages go on with computed hashes, as after
    // "old root mismatch: expected ". Success must match in full.
    EXPECT_TRUE(msg.starts_with(c.message) && (c.message != "<ok>" || msg == "<ok>")) << c.name << ": " << msg;
  }

  // A sound inclusion proof does not stand in for the missing head.
  ReceiptV1 no_head = good;
  no_head.transparency_proofs->sth_curr.reset();
  no_head.transparency_proofs->sth_prev.reset();
  // The inclusion proof passes when checked alone against the leaf hash, which shows that the
  // rejection below is due to the absent head and not to a bad path.
  EXPECT_TRUE(no_head.transparency_proofs->inclusion_proof.verify(*no_head.leaf_hash()).has_value());
  EXPECT_TRUE(message_of(no_head.verify()).starts_with("incomplete_proof:"));
}

TEST_F(ReceiptTest, Reading) {
  const ReceiptV1 good = witnessed();
  // Just enough to be read: the index is a string and the size a number, and both spellings are
  // accepted. The path is empty, so this is no valid proof for a tree of nine.
  const std::string proofs = R"({"inclusion_proof":{"leaf_index":"5","tree_size":9,"hashes":[],"root_hash":"00"}})";
  // The epoch is pasted in unquoted, so the caller decides between a number and a string. The tail
  // follows the signature and must bring its own leading comma. Members are written in the order
  // that the array form below relies on.
  auto receipt_json = [&](std::string_view epoch, std::string_view tail) {
    return parse(R"({"schema_version":"1.0.0","artifact_type":"varnel.receipt.v1","attestation_hash":")" +
                 good.attestation_hash + R"(","heartbeat_epoch":)" + std::string(epoch) + R"(,"binary_hash":")" +
                 good.binary_hash + R"(","network_state_hash":")" + good.network_state_hash +
                 R"(","mono_counter":"1234","wall_time_ns":"1700000000000000000","public_key":")" + good.public_key +
                 R"(","key_id":")" + good.key_id + R"(","signature":")" + good.signature + "\"" + std::string(tail) +
                 "}");
  };

  // The epoch in any accepted spelling reads alike and signs alike, and the read receipt verifies.
  for (const char* epoch : {"7", R"("7")", R"("+7")", R"("007")"}) {
    auto r = ReceiptV1::read_from_value(receipt_json(epoch, ""));
    ASSERT_TRUE(r.has_value()) << epoch << ": " << r.error();
    // All four spellings become the number 7, so the signed bytes match and the signature made for
    // the original receipt still fits.
    EXPECT_EQ(*r->signable_bytes(), *good.signable_bytes());
    EXPECT_EQ(message_of(r->verify()), "<ok>") << epoch;
  }
  auto with_proofs = ReceiptV1::read_from_value(receipt_json("7", R"(,"transparency_proofs":)" + proofs));
  ASSERT_TRUE(with_proofs.has_value()) << with_proofs.error();
  EXPECT_EQ(with_proofs->transparency_proofs->inclusion_proof.leaf_index, 5u);
  // The length 17 is that of "incomplete_proof:". The missing head is reported even though the
  // empty path could not prove anything either.
  EXPECT_EQ(message_of(with_proofs->verify()).substr(0, 17), "incomplete_proof:");
  auto null_proofs = ReceiptV1::read_from_value(receipt_json("7", R"(,"transparency_proofs":null)"));
  ASSERT_TRUE(null_proofs.has_value());
  EXPECT_FALSE(null_proofs->transparency_proofs.has_value());

  const json::Value object = receipt_json("7", "");
  // Builds the positional form: the object's eleven values in order, then the proofs as the
  // twelfth. Resizing cuts the tail off or pads it with nulls, so 11 leaves out just the proofs
  // and 13 adds one null too many.
  auto array_of = [&](std::size_t n) {
    json::Array a;
    for (const json::Member& m : object.as_object()) a.push_back(m.value);
    a.push_back(parse(proofs));
    a.resize(n);
    return json::Value::array(std::move(a));
  };
  // The proofs come last and are optional, so eleven elements are accepted while ten, which also
  // lack the signature, are not.
  auto eleven = ReceiptV1::read_from_value(array_of(11));
  ASSERT_TRUE(eleven.has_value()) << eleven.error();
  EXPECT_FALSE(eleven->transparency_proofs.has_value());
  EXPECT_EQ(message_of(eleven->verify()), "<ok>");
  EXPECT_TRUE(ReceiptV1::read_from_value(array_of(12)).has_value());

  auto with = [&](std::string_view name, json::Value member) {
    return test_support::with_member(object, name, std::move(member));
  };
  auto without = [&](std::string_view name) { return test_support::without_member(object, name); };
  struct Case {
    const char* name;
    json::Value value;
    std::string message;
  };
  // These are rejected while reading, before any verification. The counter 18446744073709551616 is
  // 2^64, one more than an unsigned 64-bit integer can hold.
  const Case cases[] = {
      {"10 elements", array_of(10), "invalid length 10, expected struct ReceiptV1 with 12 elements"},
      {"3 elements", array_of(3), "invalid length 3, expected struct ReceiptV1 with 12 elements"},
      {"13 elements", array_of(13), "invalid length 13, expected fewer elements in array"},
      {"not a record", json::Value::number("1"), "invalid type: number, expected struct ReceiptV1"},
      {"unknown member", with("witness", json::Value()),
       "unknown field `witness`, expected one of `schema_version`, `artifact_type`, `attestation_hash`, "
       "`heartbeat_epoch`, `binary_hash`, `network_state_hash`, `mono_counter`, `wall_time_ns`, `public_key`, "
       "`key_id`, `signature`, `transparency_proofs`"},
      {"no signature", without("signature"), "missing field `signature`"},
      {"signature null", with("signature", json::Value()), "invalid type: null, expected a string"},
      {"no counter and no key id", without("mono_counter"), "missing field `mono_counter`"},
      {"epoch negative", with("heartbeat_epoch", json::Value::string("-7")), "invalid digit found in string"},
      {"epoch empty", with("heartbeat_epoch", json::Value::string("")), "cannot parse integer from empty string"},
      {"counter past 64 bits", with("mono_counter", json::Value::number("18446744073709551616")),
       "invalid type: integer `18446744073709551616` as u128, expected a u64 decimal string or JSON integer"},
      {"proofs not a record", with("transparency_proofs", json::Value::string("p")),
       "invalid type: string \"p\", expected struct TransparencyProofs"},
      {"proofs without inclusion", with("transparency_proofs", json::Value::object()),
       "missing field `inclusion_proof`"},
  };
  for (const Case& c : cases) {
    auto r = ReceiptV1::read_from_value(c.value);
    // Must come before the error is read, since a successful result holds none. It also ends the
    // test at the first case that is wrongly accepted.
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace varnel::v1
