#pragma once
// A small RFC 9162 Merkle tree for tests, written from the RFC's recursive definitions (MTH, PATH,
// PROOF/SUBPROOF) rather than from the verifier's bit arithmetic, so the two check each other.

#include <cstdint>
#include <string>
#include <vector>

#include "attestation/merkle.h"

namespace varnel::merkle::testing {

class MerkleTreeBuilder {
 public:
  // A tree of `size` leaves whose bytes are "leaf-<i>".
  explicit MerkleTreeBuilder(std::uint64_t size) {
    for (std::uint64_t i = 0; i < size; ++i) leaves_.push_back(hash_leaf("leaf-" + std::to_string(i)));
  }
  // A tree over given leaf hashes.
  explicit MerkleTreeBuilder(std::vector<Hash> leaf_hashes) : leaves_(std::move(leaf_hashes)) {}

  std::uint64_t size() const { return leaves_.size(); }
  const Hash& leaf(std::uint64_t i) const { return leaves_.at(i); }
  Hash root() const { return subtree_root(0, leaves_.size()); }

  // MTH of the leaves [begin, end); the empty tree hashes the empty string.
  Hash subtree_root(std::uint64_t begin, std::uint64_t end) const {
    const std::uint64_t n = end - begin;
    if (n == 0) return crypto::sha256_digest("");
    if (n == 1) return leaves_.at(begin);
    const std::uint64_t k = split(n);
    return hash_node(subtree_root(begin, begin + k), subtree_root(begin + k, end));
  }

  // PATH(m, D[n]): the audit path of leaf m, from the leaf upward.
  std::vector<Hash> inclusion_path(std::uint64_t m) const { return path(m, 0, leaves_.size()); }

  // PROOF(m, D[n]): the consistency proof from the tree of the first m leaves to the whole tree.
  std::vector<Hash> consistency_path(std::uint64_t m) const { return subproof(m, 0, leaves_.size(), true); }

 private:
  // The largest power of two below n (n > 1).
  static std::uint64_t split(std::uint64_t n) {
    std::uint64_t k = 1;
    while (k * 2 < n) k *= 2;
    return k;
  }

  std::vector<Hash> path(std::uint64_t m, std::uint64_t begin, std::uint64_t end) const {
    const std::uint64_t n = end - begin;
    if (n <= 1) return {};
    const std::uint64_t k = split(n);
    std::vector<Hash> p;
    if (m < k) {
      p = path(m, begin, begin + k);
      p.push_back(subtree_root(begin + k, end));
    } else {
      p = path(m - k, begin + k, end);
      p.push_back(subtree_root(begin, begin + k));
    }
    return p;
  }

  std::vector<Hash> subproof(std::uint64_t m, std::uint64_t begin, std::uint64_t end, bool complete) const {
    const std::uint64_t n = end - begin;
    if (m == n) return complete ? std::vector<Hash>{} : std::vector<Hash>{subtree_root(begin, end)};
    const std::uint64_t k = split(n);
    std::vector<Hash> p;
    if (m <= k) {
      p = subproof(m, begin, begin + k, complete);
      p.push_back(subtree_root(begin + k, end));
    } else {
      p = subproof(m - k, begin + k, end, false);
      p.push_back(subtree_root(begin, begin + k));
    }
    return p;
  }

  std::vector<Hash> leaves_;
};

}  // namespace varnel::merkle::testing
