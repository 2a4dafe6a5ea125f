/*
 * Recomputes Merkle roots from leaf hashes and proof paths, and checks signatures over tree heads.
 * Hash text is decoded from hex and held to 32 bytes before it enters a computation, while the two
 * heads and the inclusion proof are matched on their root text. TransparencyProofs::verify joins
 * the parts: root text first, then both head signatures, then the consistency of the two trees. No
 * state is kept between calls, and the first failing check decides the message, so the order of
 * checks is part of the behaviour.
 */
#include "attestation/merkle.h"

#include <bit>
#include <cstring>

#include "core/decimal_string.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"

namespace varnel::merkle {

VARNEL_RECORD_IMPL(InclusionProof)
VARNEL_RECORD_IMPL(SignedTreeHead)
VARNEL_RECORD_IMPL(TransparencyProofs)

namespace {

std::expected<void, Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// Ones of `bits` at positions `from` and above; none when `from` is 64.
unsigned ones_from(std::uint64_t bits, unsigned from) {
  // Shifting a 64-bit value by 64 is undefined in C++, and `from` does reach 64 when the two
  // positions compared by a caller differ in their top bit.
  return from >= 64 ? 0u : static_cast<unsigned>(std::popcount(bits >> from));
}

// A decoded hash of exactly 32 bytes, or nothing.
std::optional<Hash> as_hash(std::string_view bytes) {
  if (bytes.size() != 32) return std::nullopt;
  Hash h;
  std::memcpy(h.data(), bytes.data(), 32);
  return h;
}

}  // namespace

Hash hash_leaf(std::string_view leaf_bytes) {
  std::string buf;
  buf.reserve(1 + leaf_bytes.size());
  // The leading 0x00 keeps leaves apart from nodes, which start with 0x01. Without it, a 64-byte
  // leaf made of two hashes would have the same hash as their parent node.
  buf.push_back('\x00');
  buf.append(leaf_bytes);
  return crypto::sha256_digest(buf);
}

Hash hash_node(const Hash& left, const Hash& right) {
  char buf[65];
  buf[0] = '\x01';
  std::memcpy(buf + 1, left.data(), 32);
  std::memcpy(buf + 33, right.data(), 32);
  return crypto::sha256_digest(std::string_view(buf, sizeof buf));
}

std::expected<void, Error> InclusionProof::verify(const Hash& leaf_hash) const {
  // Must come before `tree_size - 1` below, which would wrap around for zero.
  if (tree_size == 0) return fail("proof tree size cannot be zero");
  if (leaf_index >= tree_size)
    return fail("leaf index " + std::to_string(leaf_index) + " out of bounds for tree size " +
                std::to_string(tree_size));

  // The path climbs `inner` levels inside the subtree the leaf shares with the last leaf, then one
  // level per complete left subtree on the right border.
  const unsigned inner = static_cast<unsigned>(std::bit_width(leaf_index ^ (tree_size - 1)));
  // Each set bit of the index above `inner` stands for one complete subtree to the left. Leaf 4 of
  // 7: 4 ^ 6 = 2 gives inner 2, 4 >> 2 = 1 gives border 1, so three hashes are expected: leaf 5,
  // leaf 6 and the root over leaves 0 to 3.
  const unsigned border = ones_from(leaf_index, inner);
  const std::size_t expected = std::size_t{inner} + border;
  if (hashes.size() != expected)
    return fail("wrong proof size " + std::to_string(hashes.size()) + ", expected " + std::to_string(expected));

  std::vector<Hash> siblings;
  siblings.reserve(hashes.size());
  for (const std::string& text : hashes) {
    auto bytes = hex::decode(text);
    if (!bytes) return std::unexpected(Error::wrap("invalid sibling hash HEX", bytes.error()));
    auto sibling = as_hash(*bytes);
    if (!sibling) return fail("sibling hash has invalid length");
    siblings.push_back(*sibling);
  }

  Hash value = leaf_hash;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    // A clear index bit means the value is a left child, so its sibling goes on the right. Past
    // `inner` each sibling is a left subtree whatever the bit says; testing `i < inner` first also
    // keeps the shift below 64.
    if (i < inner && ((leaf_index >> i) & 1u) == 0)
      value = hash_node(value, siblings[i]);
    else
      value = hash_node(siblings[i], value);
  }

  auto root = hex::decode(root_hash);
  if (!root) return std::unexpected(Error::wrap("invalid root hash HEX", root.error()));
  // A root of the wrong length decodes to an empty optional, which differs from any hash, so it is
  // reported as a mismatch too.
  if (as_hash(*root) != value) return fail("computed and expected Merkle roots do not match");
  return {};
}

std::expected<void, Error> verify_consistency_proof(std::uint64_t old_size, std::uint64_t new_size,
                                                    std::span<const Hash> proof, const Hash& old_root,
                                                    const Hash& new_root) {
  if (old_size > new_size)
    return fail("old tree size " + std::to_string(old_size) + " exceeds new tree size " + std::to_string(new_size));
  if (old_size == 0 && new_size != 0) return fail("consistency proof with empty old tree is undefined");
  // Here both sizes are zero, as the two checks above leave no other case. Returning now keeps
  // `old_size - 1` below from wrapping.
  if (old_size == 0) {
    if (!proof.empty()) return fail("proof should be empty when both trees are empty");
    if (old_root != new_root) return fail("root hashes differ for empty trees");
    return {};
  }
  if (old_size == new_size) {
    if (old_root != new_root) return fail("root hashes differ for same tree size");
    if (!proof.empty()) return fail("proof should be empty for same-size trees");
    return {};
  }
  if (proof.empty()) return fail("proof cannot be empty for different-size trees");

  // The old tree's last leaf and the new tree's last leaf share `inner` levels; the lowest `shift` of
  // them lie inside the complete subtree that ends the old tree and need no path entry.
  const unsigned shift = static_cast<unsigned>(std::countr_zero(old_size));
  const unsigned inner = static_cast<unsigned>(std::bit_width((old_size - 1) ^ (new_size - 1)));
  const unsigned border = ones_from(old_size - 1, inner);
  // Cannot underflow: the old size is now below the new one, so their last leaves differ at bit
  // `shift` or higher, which makes `inner` at least `shift + 1`.
  const std::size_t steps = inner - shift;
  // When the old size is a power of two, the old tree is one complete subtree whose root the
  // caller already holds, so the proof leaves it out. Otherwise the first entry is the root of the
  // subtree that ends the old tree.
  const std::size_t start = std::has_single_bit(old_size) ? 0 : 1;
  // Sizes 6 and 7: shift 1, inner 2, border 1, so one seed, one step and one border hash make 3.
  const std::size_t expected = start + steps + border;
  if (proof.size() != expected)
    return fail("expected " + std::to_string(expected) + " proof hashes, got " + std::to_string(proof.size()));

  const Hash seed = start == 0 ? old_root : proof[0];
  const std::uint64_t mask = (old_size - 1) >> shift;
  Hash old_value = seed;
  Hash new_value = seed;
  for (std::size_t i = 0; i < steps; ++i) {
    const Hash& entry = proof[start + i];
    // A set bit means a left sibling that both trees contain. A clear bit means a right sibling
    // that lies beyond the old tree, so only the new value takes it in.
    if (((mask >> i) & 1u) != 0) {
      old_value = hash_node(entry, old_value);
      new_value = hash_node(entry, new_value);
    } else {
      new_value = hash_node(new_value, entry);
    }
  }
  // The remaining entries are complete left subtrees common to both trees.
  for (std::size_t i = start + steps; i < proof.size(); ++i) {
    old_value = hash_node(proof[i], old_value);
    new_value = hash_node(proof[i], new_value);
  }

  // For a power-of-two old size the value is still the seed, `old_root` itself, so this holds by
  // construction and the new root comparison carries the proof.
  if (old_value != old_root)
    return fail("old root mismatch: expected " + hex::encode(old_root) + ", got " + hex::encode(old_value));
  if (new_value != new_root)
    return fail("new root mismatch: expected " + hex::encode(new_root) + ", got " + hex::encode(new_value));
  return {};
}

std::expected<std::string, Error> SignedTreeHead::signable_bytes() const {
  const json::Value body = json::Value::object({
      {"root_hash", json::Value::string(root_hash)},
      {"timestamp", decimal_string::write_u64(timestamp)},
      {"tree_size", decimal_string::write_u64(tree_size)},
  });
  return v1::domain_separated_canonical_bytes(v1::kDomainSthV1, body);
}

std::expected<void, Error> SignedTreeHead::verify(std::string_view public_key_b64) const {
  auto preimage = signable_bytes();
  if (!preimage) return std::unexpected(Error::wrap("failed to build v1 STH signable bytes", preimage.error()));
  auto key_bytes = base64::decode(public_key_b64);
  if (!key_bytes) return std::unexpected(Error::wrap("malformed public key base64", key_bytes.error()));
  auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return std::unexpected(Error::wrap("malformed public key bytes", key.error()));
  auto sig = base64::decode(signature);
  if (!sig) return std::unexpected(Error::wrap("malformed STH signature base64", sig.error()));
  if (!crypto::ed25519_verify(*key, *preimage, *sig)) return fail("invalid STH signature");
  return {};
}

std::expected<void, Error> TransparencyProofs::verify(std::string_view public_key_b64) const {
  if (!sth_curr) return {};
  // Compared as text, so the same hash in different letter case counts as a mismatch.
  if (inclusion_proof.root_hash != sth_curr->root_hash)
    return fail("inclusion proof root " + inclusion_proof.root_hash + " does not match current STH root " +
                sth_curr->root_hash);
  if (!sth_prev) return {};
  if (auto ok = sth_curr->verify(public_key_b64); !ok)
    return std::unexpected(Error::wrap("failed to verify current STH signature", ok.error()));
  if (auto ok = sth_prev->verify(public_key_b64); !ok)
    return std::unexpected(Error::wrap("failed to verify previous STH signature", ok.error()));

  // Without a path, only heads of equal size and equal root text pass. A path that is present but
  // empty goes on to verify_consistency_proof, which accepts it only for equal sizes.
  if (!consistency_path) {
    if (sth_prev->tree_size != sth_curr->tree_size)
      return fail("consistency proof path missing for different tree sizes");
    if (sth_prev->root_hash != sth_curr->root_hash)
      return fail("root hashes differ for same tree size with no consistency proof");
    return {};
  }

  auto old_root = hex::decode(sth_prev->root_hash);
  if (!old_root) return std::unexpected(Error::wrap("invalid hex for previous root hash", old_root.error()));
  auto new_root = hex::decode(sth_curr->root_hash);
  if (!new_root) return std::unexpected(Error::wrap("invalid hex for current root hash", new_root.error()));
  std::vector<Hash> path;
  path.reserve(consistency_path->size());
  for (const std::string& text : *consistency_path) {
    auto bytes = hex::decode(text);
    if (!bytes) return std::unexpected(Error::wrap("invalid hex in consistency path", bytes.error()));
    auto entry = as_hash(*bytes);
    if (!entry) return fail("hash in consistency path not 32 bytes");
    path.push_back(*entry);
  }
  auto old_hash = as_hash(*old_root);
  if (!old_hash) return fail("old root hash not 32 bytes");
  auto new_hash = as_hash(*new_root);
  if (!new_hash) return fail("new root hash not 32 bytes");
  // A previous head larger than the current one is refused in this call, by its first size check.
  return verify_consistency_proof(sth_prev->tree_size, sth_curr->tree_size, path, *old_hash, *new_hash);
}

}  // namespace varnel::merkle
