/*
 * Checks the Merkle proofs of a transparency log against trees built in the test itself. The
 * builder supplies leaves, subtree roots and paths; the verifiers have to accept them as they are
 * and refuse them once a bit, an index or a size is changed. Tables of hand-made cases fix the
 * messages and, where a value breaks two rules, which one is reported. Later tests add signed tree
 * heads, then the bundle that joins an inclusion proof, two heads and a consistency path, and last
 * the readers that turn JSON into these records.
 */
#include "attestation/merkle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "attestation/merkle_tree_builder.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "test_support.h"

namespace varnel::merkle {
namespace {

using test_support::message_of;
using testing::MerkleTreeBuilder;

std::string hex_of(const Hash& h) { return hex::encode(h); }

std::vector<std::string> hex_path(const std::vector<Hash>& path) {
  std::vector<std::string> out;
  for (const Hash& h : path) out.push_back(hex_of(h));
  return out;
}

// Takes the hash by value, so the caller's copy stays as it was, and changes a single bit. byte
// must be below 32, the size of a hash.
Hash flipped(Hash h, std::size_t byte = 0) {
  h[byte] ^= 0x01;
  return h;
}

crypto::SigningKey witness_key(std::uint8_t fill = 9) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return crypto::SigningKey::from_seed(seed);
}

std::string public_key_b64(const crypto::SigningKey& key) { return base64::encode(crypto::as_chars(key.public_key())); }

// The head starts with an empty signature, because signable_bytes needs the size, time and root in
// place; the signature is then made over those bytes. The root is taken as text and not checked,
// which lets later tests sign roots that are no hex or have a wrong length and so get past the
// signature step.
SignedTreeHead signed_head(const crypto::SigningKey& key, std::uint64_t size, std::string root,
                           std::uint64_t ts = 1700) {
  SignedTreeHead sth{size, ts, std::move(root), {}};
  sth.signature = base64::encode(crypto::as_chars(key.sign(*sth.signable_bytes())));
  return sth;
}

TEST(MerkleHash, LeafAndNodePrefixes) {
  // RFC 9162: the empty leaf and a node over two of them.
  EXPECT_EQ(hex_of(hash_leaf("")), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  const Hash leaf = hash_leaf("");
  // One prefix byte and two hashes make 65 bytes. The prefix 0x01 sets nodes apart from leaves,
  // which are hashed behind 0x00, so the bytes of a node cannot be passed off as leaf data with
  // the same hash.
  std::string node_bytes = "\x01" + std::string(crypto::as_chars(leaf)) + std::string(crypto::as_chars(leaf));
  EXPECT_EQ(hash_node(leaf, leaf), crypto::sha256_digest(node_bytes));
}

// Every leaf of every tree up to 20 leaves: the builder's audit path verifies, and any change to a path
// entry, to the leaf or to the root is caught.
TEST(InclusionProof, EveryLeafOfEveryTreeUpTo20) {
  // Sizes up to 20 cover full trees such as 8 and 16 and the uneven ones between them, where paths
  // differ in length: with five leaves, leaf 4 needs one entry and leaves 0 to 3 need three.
  for (std::uint64_t n = 1; n <= 20; ++n) {
    const MerkleTreeBuilder tree(n);
    for (std::uint64_t m = 0; m < n; ++m) {
      const std::vector<Hash> path = tree.inclusion_path(m);
      InclusionProof proof{m, n, hex_path(path), hex_of(tree.root())};
      ASSERT_EQ(message_of(proof.verify(tree.leaf(m))), "<ok>") << n << " " << m;

      for (std::size_t j = 0; j < path.size(); ++j) {
        std::vector<Hash> changed = path;
        changed[j] = flipped(changed[j], j % 32);
        InclusionProof bad = proof;
        bad.hashes = hex_path(changed);
        EXPECT_EQ(message_of(bad.verify(tree.leaf(m))), "computed and expected Merkle roots do not match")
            << n << " " << m;
      }
      EXPECT_EQ(message_of(proof.verify(flipped(tree.leaf(m), 31))), "computed and expected Merkle roots do not match");
      InclusionProof wrong_root = proof;
      wrong_root.root_hash = hex_of(flipped(tree.root(), 5));
      EXPECT_EQ(message_of(wrong_root.verify(tree.leaf(m))), "computed and expected Merkle roots do not match");
      // The same path claimed for a neighbour leaf (where the sizes allow) does not verify.
      if (m + 1 < n) {
        InclusionProof moved = proof;
        // Just the failure is asserted, because the reason depends on the sizes. In a tree of
        // five, leaf 4 takes one entry and the path of leaf 3 has three, so the length is wrong.
        // In a tree of four the lengths agree, but hashes are joined on the wrong side and give
        // another root.
        moved.leaf_index = m + 1;
        EXPECT_FALSE(moved.verify(tree.leaf(m)).has_value()) << n << " " << m;
      }
    }
  }
}

TEST(InclusionProof, SmallTreesByHand) {
  const MerkleTreeBuilder one(1);
  EXPECT_TRUE((InclusionProof{0, 1, {}, hex_of(one.leaf(0))}.verify(one.leaf(0))).has_value());
  // The last of five leaves: a single entry, the root of the first four.
  const MerkleTreeBuilder five(5);
  const InclusionProof last{4, 5, {hex_of(five.subtree_root(0, 4))}, hex_of(five.root())};
  EXPECT_TRUE(last.verify(five.leaf(4)).has_value());
  EXPECT_EQ(hash_node(five.subtree_root(0, 4), five.leaf(4)), five.root());
}

// The last two cases take the path length to the edge of 64 bits. A tree of 2^64-1 leaves is made
// of full trees of 2^63, 2^62 and so on down to 1. The last leaf is the lone one at the end,
// joined with the 63 trees to its left. The first leaf climbs 63 levels in the largest tree and is
// joined once with the rest, which makes 64.
TEST(InclusionProof, BoundsAndDecodingFailures) {
  const MerkleTreeBuilder tree(6);
  const std::vector<std::string> path = hex_path(tree.inclusion_path(2));  // three entries
  const std::string root = hex_of(tree.root());
  std::string upper_root = root;
  std::transform(upper_root.begin(), upper_root.end(), upper_root.begin(), [](char c) { return std::toupper(c); });
  std::vector<std::string> mixed_path = path;
  mixed_path[1][0] = static_cast<char>(std::toupper(mixed_path[1][0]));
  mixed_path[1][3] = static_cast<char>(std::toupper(mixed_path[1][3]));
  // Replaces one entry and leaves the count at three. The length is checked before the entries are
  // decoded, so a path of another length would stop there and never reach the bad text.
  auto with = [&](std::size_t i, std::string text) {
    std::vector<std::string> p = path;
    p[i] = std::move(text);
    return p;
  };

  // The table fixes what is reported first: size zero before the index, the count of entries
  // before their decoding (the surplus "zz" is no hex, yet the size is reported), and a bad
  // sibling before a bad root. A root of a wrong length has no message of its own and counts as a
  // mismatch.
  struct Case {
    const char* name;
    InclusionProof proof;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"size zero before the index", {5, 0, {}, root}, "proof tree size cannot be zero"},
      {"index equal to size", {6, 6, {}, root}, "leaf index 6 out of bounds for tree size 6"},
      {"index past size", {UINT64_MAX, 6, path, root}, "leaf index 18446744073709551615 out of bounds for tree size 6"},
      {"one entry too many, malformed", {2, 6, {path[0], path[1], path[2], "zz"}, root}, "wrong proof size 4, expected 3"},
      {"one entry too few", {2, 6, {path[0], path[1]}, root}, "wrong proof size 2, expected 3"},
      {"odd-length sibling", {2, 6, with(1, "abc"), root}, "invalid sibling hash HEX"},
      {"non-hex sibling", {2, 6, with(0, std::string(64, 'g')), root}, "invalid sibling hash HEX"},
      {"empty sibling", {2, 6, with(0, ""), root}, "sibling hash has invalid length"},
      {"31-byte sibling", {2, 6, with(2, std::string(62, 'a')), root}, "sibling hash has invalid length"},
      {"bad sibling before bad root", {2, 6, with(2, "x"), "x"}, "invalid sibling hash HEX"},
      {"non-hex root", {2, 6, path, "not hex!"}, "invalid root hash HEX"},
      {"empty root", {2, 6, path, ""}, "computed and expected Merkle roots do not match"},
      {"31-byte root", {2, 6, path, root.substr(0, 62)}, "computed and expected Merkle roots do not match"},
      {"upper-case root", {2, 6, path, upper_root}, "<ok>"},
      {"mixed-case siblings", {2, 6, mixed_path, root}, "<ok>"},
      // Huge trees: the expected length is computed without overflow.
      {"last leaf of a 2^64-1 tree", {UINT64_MAX - 1, UINT64_MAX, {}, root}, "wrong proof size 0, expected 63"},
      {"first leaf of a 2^64-1 tree", {0, UINT64_MAX, {}, root}, "wrong proof size 0, expected 64"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(message_of(c.proof.verify(tree.leaf(2))), c.message) << c.name;

  auto bad_hex = InclusionProof{2, 6, with(1, "abc"), root}.verify(tree.leaf(2));
  EXPECT_EQ(bad_hex.error().causes(), std::vector<std::string>{"Odd number of digits"});
  auto bad_root = InclusionProof{2, 6, path, "0g"}.verify(tree.leaf(2));
  EXPECT_EQ(bad_root.error().causes(), std::vector<std::string>{"Invalid character 'g' at position 1"});
}

// Every pair of sizes 1 <= m <= n <= 20: the builder's consistency proof verifies, and a change to any
// entry or to either root is caught.
TEST(ConsistencyProof, EveryPairOfSizesUpTo20) {
  for (std::uint64_t n = 1; n <= 20; ++n) {
    const MerkleTreeBuilder tree(n);
    for (std::uint64_t m = 1; m <= n; ++m) {
      // The log only appends, so the old tree's root is the root of the first m leaves of the new
      // one, and no second tree has to be built.
      const Hash old_root = tree.subtree_root(0, m);
      const std::vector<Hash> proof = tree.consistency_path(m);
      ASSERT_EQ(message_of(verify_consistency_proof(m, n, proof, old_root, tree.root())), "<ok>") << m << " " << n;

      for (std::size_t j = 0; j < proof.size(); ++j) {
        std::vector<Hash> bad = proof;
        bad[j] = flipped(bad[j], j % 32);
        const std::string msg = message_of(verify_consistency_proof(m, n, bad, old_root, tree.root()));
        // Which root goes wrong depends on the entry. From 3 to 8 the entries are leaf 2, leaf 3,
        // the root of leaves 0 and 1 and the root of leaves 4 to 7. Leaf 2 goes into both roots,
        // so a change there breaks the old one; leaf 3 goes into the new root alone.
        EXPECT_TRUE(msg.starts_with("old root mismatch: expected ") || msg.starts_with("new root mismatch: expected "))
            << m << " " << n << " " << j << ": " << msg;
      }
      if (m == n) continue;
      // A power-of-two old tree seeds the recomputation with the given old root, so a wrong one shows
      // only in the new root.
      EXPECT_TRUE(
          message_of(verify_consistency_proof(m, n, proof, flipped(old_root), tree.root()))
              .starts_with(std::has_single_bit(m) ? "new root mismatch: expected " : "old root mismatch: expected "))
          << m << " " << n;
      EXPECT_TRUE(message_of(verify_consistency_proof(m, n, proof, old_root, flipped(tree.root())))
                      .starts_with("new root mismatch: expected "));
      // The proof of one size pair does not serve a neighbouring old size.
      if (m + 1 < n) {
        // The larger old size comes with its own true root, so the refusal is owed to the proof.
        // With 8 leaves, the proof from 3 has four entries where the one from 4 needs a single
        // entry.
        EXPECT_FALSE(verify_consistency_proof(m + 1, n, proof, tree.subtree_root(0, m + 1), tree.root()).has_value());
      }
    }
  }
}

TEST(ConsistencyProof, SizeRulesAndMessages) {
  const MerkleTreeBuilder tree(8);
  const Hash r3 = tree.subtree_root(0, 3);
  const Hash r4 = tree.subtree_root(0, 4);
  const Hash r8 = tree.root();
  const std::vector<Hash> p38 = tree.consistency_path(3);
  const std::vector<Hash> p48 = tree.consistency_path(4);
  const Hash a = hash_leaf("a");
  const Hash b = hash_leaf("b");

  // Power-of-two old size: the old root is the seed, not a path entry; otherwise the first entry is.
  EXPECT_EQ(p48.size(), 1u);
  EXPECT_EQ(p38.size(), 4u);
  EXPECT_EQ(p38.front(), tree.leaf(2));

  // The sizes decide the order of the checks. With both sizes 0 the path is looked at before the
  // roots; with equal sizes above 0 the roots come first. An old size of 0 against a larger new
  // one is refused whatever the path holds. Different sizes need a path of the exact length for
  // the pair.
  struct Case {
    const char* name;
    std::uint64_t old_size, new_size;
    std::vector<Hash> path;
    Hash old_root, new_root;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"old larger than new", 9, 8, p38, r3, r8, "old tree size 9 exceeds new tree size 8"},
      {"empty old tree, any path", 0, 8, p48, r4, r8, "consistency proof with empty old tree is undefined"},
      {"empty old tree, no path", 0, 1, {}, a, a, "consistency proof with empty old tree is undefined"},
      {"both empty, equal roots", 0, 0, {}, a, a, "<ok>"},
      {"both empty, different roots", 0, 0, {}, a, b, "root hashes differ for empty trees"},
      {"both empty, path looked at first", 0, 0, {a}, a, b, "proof should be empty when both trees are empty"},
      {"same size, equal roots", 8, 8, {}, r8, r8, "<ok>"},
      {"same size, roots looked at first", 8, 8, {a}, r4, r8, "root hashes differ for same tree size"},
      {"same size, non-empty path", 8, 8, {a}, r8, r8, "proof should be empty for same-size trees"},
      {"different sizes, no path", 4, 8, {}, r4, r8, "proof cannot be empty for different-size trees"},
      {"one entry too many", 4, 8, {p48[0], a}, r4, r8, "expected 1 proof hashes, got 2"},
      {"one entry too few", 3, 8, {p38[0], p38[1], p38[2]}, r3, r8, "expected 4 proof hashes, got 3"},
      {"4 to 8", 4, 8, p48, r4, r8, "<ok>"},
      {"3 to 8", 3, 8, p38, r3, r8, "<ok>"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(message_of(verify_consistency_proof(c.old_size, c.new_size, c.path, c.old_root, c.new_root)), c.message)
        << c.name;

  // Old-root trouble is reported first, in lower-case hex, the given root before the recomputed one.
  std::vector<Hash> bad = p38;
  // Entry 0 goes into both roots and the new root handed in is wrong as well, so both comparisons
  // would fail; the message shows that the old root is compared first.
  bad[0] = a;
  const std::string msg = message_of(verify_consistency_proof(3, 8, bad, r3, flipped(r8)));
  EXPECT_TRUE(msg.starts_with("old root mismatch: expected " + hex_of(r3) + ", got ")) << msg;
  EXPECT_EQ(message_of(verify_consistency_proof(4, 8, p48, r4, a)),
            "new root mismatch: expected " + hex_of(a) + ", got " + hex_of(r8));
}

TEST(SignedTreeHead, SignableBytesAndSignature) {
  const crypto::SigningKey key = witness_key();
  const SignedTreeHead sth = signed_head(key, 7, "ABCdef", 1700);
  // Compared letter for letter, because any change to this text makes existing signatures invalid:
  // a domain line, then JSON with sorted names and with the numbers written as strings. The root
  // goes in as given, and "ABCdef" keeps its mixed case and short length.
  EXPECT_EQ(*sth.signable_bytes(),
            "varnel.v1.sth\n{\"root_hash\":\"ABCdef\",\"timestamp\":\"1700\",\"tree_size\":\"7\"}");
  EXPECT_TRUE(sth.verify(public_key_b64(key)).has_value());

  std::string key_lf = public_key_b64(key) + "\n";
  std::string key_unpadded = public_key_b64(key);
  key_unpadded.pop_back();
  // A y coordinate of 2 is on no point of the curve.
  std::string off_curve(32, '\0');
  // Ed25519 keys store the y coordinate with the lowest byte first, so setting byte 0 gives y = 2.
  // The key has the right length and fails only when the point is computed.
  off_curve[0] = 2;
  SignedTreeHead short_sig = sth;
  short_sig.signature = base64::encode(std::string(63, 'x'));
  SignedTreeHead bad_b64 = sth;
  bad_b64.signature = "not base64";
  SignedTreeHead other_root = sth;
  // The same root bytes in other letters. The signature covers the text, so the spelling has to be
  // kept as received and must not be normalised before the check.
  other_root.root_hash = "abcdef";
  SignedTreeHead other_time = sth;
  other_time.timestamp = 1701;

  struct Case {
    const char* name;
    SignedTreeHead head;
    std::string key;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"line feed after the key", sth, key_lf, "malformed public key base64"},
      {"key without padding", sth, key_unpadded, "malformed public key base64"},
      {"31-byte key", sth, base64::encode(std::string(31, 'k')), "malformed public key bytes"},
      {"key off the curve", sth, base64::encode(off_curve), "malformed public key bytes"},
      {"signature not base64", bad_b64, public_key_b64(key), "malformed STH signature base64"},
      {"63-byte signature", short_sig, public_key_b64(key), "invalid STH signature"},
      {"root text case is signed", other_root, public_key_b64(key), "invalid STH signature"},
      {"time stamp is signed", other_time, public_key_b64(key), "invalid STH signature"},
      {"another witness key", sth, public_key_b64(witness_key(10)), "invalid STH signature"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(message_of(c.head.verify(c.key)), c.message) << c.name;
  EXPECT_TRUE(short_sig.verify(public_key_b64(key)).error().causes().empty());
}

// Holds one tree from which each case draws a complete set of proofs. Members are initialised in
// the order they are declared, so tree and key must stay above the texts made from them.
class TransparencyProofsTest : public ::testing::Test {
 protected:
  // A log of 11 leaves that grew from 6; the receipt's leaf is leaf 7.
  const MerkleTreeBuilder tree{11};
  const crypto::SigningKey key = witness_key();
  const std::string pk = public_key_b64(key);
  const std::string root = hex_of(tree.root());
  const std::string old_root = hex_of(tree.subtree_root(0, 6));

  // Built anew on each call, so a case can spoil its copy freely. The parts fit together: the
  // inclusion root is the same text as the current head's root, and the path leads from the 6
  // leaves of the earlier head to the 11 of the current one.
  TransparencyProofs full() const {
    TransparencyProofs p;
    p.inclusion_proof = {7, 11, hex_path(tree.inclusion_path(7)), root};
    p.sth_curr = signed_head(key, 11, root);
    p.sth_prev = signed_head(key, 6, old_root, 1600);
    p.consistency_path = hex_path(tree.consistency_path(6));
    return p;
  }
};

// verify gets a key but no leaf, so whether a leaf belongs to the root is left to
// InclusionProof::verify. Cases with two errors show which is found first: the current signature
// before the previous one, the previous root's hex before a path entry's, and a path entry's
// length before the old root's.
TEST_F(TransparencyProofsTest, Steps) {
  auto upper = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return std::toupper(c); });
    return s;
  };
  // An edit that must get past the signatures makes a new head with signed_head. One that changes
  // a head in place leaves its old signature, which no longer fits.
  auto edit = [&](auto change) {
    TransparencyProofs p = full();
    change(p);
    return p;
  };
  struct Case {
    const char* name;
    TransparencyProofs proofs;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"full", full(), "<ok>"},
      {"no current head: nothing else is looked at", edit([](TransparencyProofs& p) {
         p.sth_curr.reset();
         p.inclusion_proof.root_hash = "zz";
         p.consistency_path = std::vector<std::string>{"not hex"};
       }),
       "<ok>"},
      {"no previous head: the current signature is not looked at", edit([](TransparencyProofs& p) {
         p.sth_prev.reset();
         p.sth_curr->signature = "AAAA";
       }),
       "<ok>"},
      {"root texts compared with case", edit([&](TransparencyProofs& p) { p.inclusion_proof.root_hash = upper(root); }),
       "inclusion proof root " + upper(root) + " does not match current STH root " + root},
      {"current head signature", edit([](TransparencyProofs& p) { p.sth_curr->timestamp += 1; }),
       "failed to verify current STH signature"},
      {"current before previous", edit([](TransparencyProofs& p) {
         p.sth_curr->timestamp += 1;
         p.sth_prev->timestamp += 1;
       }),
       "failed to verify current STH signature"},
      {"previous head signature", edit([](TransparencyProofs& p) { p.sth_prev->signature = "%%%%"; }),
       "failed to verify previous STH signature"},
      {"no path, different sizes", edit([](TransparencyProofs& p) { p.consistency_path.reset(); }),
       "consistency proof path missing for different tree sizes"},
      {"no path, previous larger", edit([&](TransparencyProofs& p) {
         // The previous head claims 12 leaves against 11. Without a path the answer is that the
         // path is missing; with one, in the next case, the consistency check names the two sizes.
         p.sth_prev = signed_head(key, 12, old_root);
         p.consistency_path.reset();
       }),
       "consistency proof path missing for different tree sizes"},
      {"path, previous larger", edit([&](TransparencyProofs& p) { p.sth_prev = signed_head(key, 12, old_root); }),
       "old tree size 12 exceeds new tree size 11"},
      {"no path, same size and root", edit([&](TransparencyProofs& p) {
         p.sth_prev = signed_head(key, 11, root);
         p.consistency_path.reset();
       }),
       "<ok>"},
      {"no path, same size, root case differs", edit([&](TransparencyProofs& p) {
         p.sth_prev = signed_head(key, 11, upper(root));
         // An absent path and an empty one differ. With none, the roots are compared as text and
         // the upper-case spelling counts as different; with an empty one, in the next case, they
         // are decoded first and the bytes are equal.
         p.consistency_path.reset();
       }),
       "root hashes differ for same tree size with no consistency proof"},
      {"empty path, same size, root case differs", edit([&](TransparencyProofs& p) {
         p.sth_prev = signed_head(key, 11, upper(root));
         p.consistency_path = std::vector<std::string>{};
       }),
       "<ok>"},
      {"previous root not hex, before everything else", edit([&](TransparencyProofs& p) {
         p.sth_prev = signed_head(key, 6, "xy");
         p.consistency_path = std::vector<std::string>{"q"};
       }),
       "invalid hex for previous root hash"},
      {"current root not hex", edit([&](TransparencyProofs& p) {
         p.sth_curr = signed_head(key, 11, "abc");
         // The inclusion root has to follow the head, or the case could stop at the comparison of
         // the two texts instead of at the decoding.
         p.inclusion_proof.root_hash = "abc";
       }),
       "invalid hex for current root hash"},
      {"path entry not hex", edit([](TransparencyProofs& p) { p.consistency_path->back() = "0x"; }),
       "invalid hex in consistency path"},
      {"31-byte path entry before a 31-byte root", edit([&](TransparencyProofs& p) {
         // substr(2) takes off two hex digits, one byte, and leaves well-formed hex of 31 bytes,
         // so decoding passes and the length check is what refuses it.
         p.sth_prev = signed_head(key, 6, old_root.substr(2));
         p.consistency_path->back() = p.consistency_path->back().substr(2);
       }),
       "hash in consistency path not 32 bytes"},
      {"31-byte previous root", edit([&](TransparencyProofs& p) { p.sth_prev = signed_head(key, 6, old_root.substr(2)); }),
       "old root hash not 32 bytes"},
      {"33-byte current root", edit([&](TransparencyProofs& p) {
         p.sth_curr = signed_head(key, 11, root + "00");
         p.inclusion_proof.root_hash = root + "00";
       }),
       "new root hash not 32 bytes"},
      {"broken consistency path", edit([](TransparencyProofs& p) { p.consistency_path->front()[10] ^= 1; }),
       "old root mismatch"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string msg = message_of(c.proofs.verify(pk));
    EXPECT_TRUE(msg.starts_with(c.message)) << c.name << ": " << msg;
  }

  auto prev_fail = edit([](TransparencyProofs& p) { p.sth_prev->signature = "%%%%"; }).verify(pk);
  ASSERT_FALSE(prev_fail.has_value());
  EXPECT_EQ(prev_fail.error().causes().front(), "malformed STH signature base64");
}

TEST(ProofReaders, ObjectAndArrayForms) {
  const std::string proof = R"({"leaf_index":"+3","tree_size":5,"hashes":["aa"],"root_hash":"bb"})";
  auto read = InclusionProof::read_from_value(*json::parse(proof));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->leaf_index, 3u);
  EXPECT_EQ(read->tree_size, 5u);
  EXPECT_EQ(read->hashes, std::vector<std::string>{"aa"});

  // The array gives tree_size, timestamp, root_hash and signature by position. Both spellings must
  // give the same signable bytes, or a signature would hold for one form of the JSON and not for
  // the other.
  auto sth_text = SignedTreeHead::read_from_value(*json::parse(R"(["7","5","ab","c2ln"])"));
  auto sth_number = SignedTreeHead::read_from_value(
      *json::parse(R"({"tree_size":7,"timestamp":5,"root_hash":"ab","signature":"c2ln"})"));
  ASSERT_TRUE(sth_text.has_value()) << sth_text.error();
  ASSERT_TRUE(sth_number.has_value()) << sth_number.error();
  EXPECT_EQ(*sth_text->signable_bytes(), *sth_number->signable_bytes());

  // A null in an array holds the place of an optional member and reads as absent. The object form
  // may also leave such a member out, as it does below with sth_prev.
  auto nulls = TransparencyProofs::read_from_value(*json::parse("[" + proof + ",null,null,null]"));
  ASSERT_TRUE(nulls.has_value()) << nulls.error();
  EXPECT_FALSE(nulls->sth_curr || nulls->sth_prev || nulls->consistency_path);
  auto object = TransparencyProofs::read_from_value(
      *json::parse(R"({"inclusion_proof":)" + proof + R"(,"sth_curr":null,"consistency_path":["00"]})"));
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->consistency_path, std::vector<std::string>{"00"});
}

// An array must have its four places even when the last ones are null, so three elements are
// refused although an object may omit the same member. With several members absent the first in
// declared order is named: a proof with only leaf_index and root_hash reports `tree_size`, not
// `hashes`. An unknown member is reported ahead of missing ones.
TEST(ProofReaders, Refusals) {
  const std::string proof = R"({"leaf_index":"3","tree_size":"5","hashes":[],"root_hash":"bb"})";
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"three elements", "[" + proof + ",null,null]", "invalid length 3, expected struct TransparencyProofs with 4 elements"},
      {"five elements", "[" + proof + ",null,null,null,null]", "invalid length 5, expected fewer elements in array"},
      {"one element", "[" + proof + "]", "invalid length 1, expected struct TransparencyProofs with 4 elements"},
      {"not a record", R"("proofs")", "invalid type: string \"proofs\", expected struct TransparencyProofs"},
      {"unknown member", R"({"inclusion_proof":)" + proof + R"(,"tree_size":"5"})",
       "unknown field `tree_size`, expected one of `inclusion_proof`, `sth_curr`, `sth_prev`, `consistency_path`"},
      {"inclusion proof missing", R"({"sth_curr":null})", "missing field `inclusion_proof`"},
      {"inclusion proof null", R"({"inclusion_proof":null})", "invalid type: null, expected struct InclusionProof"},
      {"inclusion proof short", R"({"inclusion_proof":["3","5",[]]})",
       "invalid length 3, expected struct InclusionProof with 4 elements"},
      {"inclusion proof unknown member", R"({"inclusion_proof":{"leaf_index":1,"extra":1}})",
       "unknown field `extra`, expected one of `leaf_index`, `tree_size`, `hashes`, `root_hash`"},
      {"inclusion proof missing member", R"({"inclusion_proof":{"root_hash":"aa","leaf_index":1}})",
       "missing field `tree_size`"},
      {"leaf index negative", R"({"inclusion_proof":{"leaf_index":-1,"tree_size":1,"hashes":[],"root_hash":""}})",
       "expected non-negative u64"},
      {"tree size spelled wrong", R"({"inclusion_proof":{"leaf_index":"1 ","tree_size":1,"hashes":[],"root_hash":""}})",
       "invalid digit found in string"},
      {"hash not a string", R"({"inclusion_proof":{"leaf_index":1,"tree_size":1,"hashes":[1],"root_hash":""}})",
       "invalid type: number, expected a string"},
      {"current head short", R"({"inclusion_proof":)" + proof + R"(,"sth_curr":["1","2","ab"]})",
       "invalid length 3, expected struct SignedTreeHead with 4 elements"},
      {"current head unknown member", R"({"inclusion_proof":)" + proof + R"(,"sth_curr":{"size":1}})",
       "unknown field `size`, expected one of `tree_size`, `timestamp`, `root_hash`, `signature`"},
      {"current head wrong type", R"({"inclusion_proof":)" + proof + R"(,"sth_prev":true})",
       "invalid type: boolean `true`, expected struct SignedTreeHead"},
      {"path not an array", R"({"inclusion_proof":)" + proof + R"(,"consistency_path":"00"})",
       "invalid type: string \"00\", expected a sequence"},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto read = TransparencyProofs::read_from_value(*json::parse(c.json));
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace varnel::merkle
