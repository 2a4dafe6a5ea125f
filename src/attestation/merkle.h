#pragma once
// The witness log's Merkle tree (RFC 9162 section 2.1, SHA-256): leaf and node hashes, inclusion and
// consistency proofs, v1 signed tree heads and the transparency proofs a witness receipt carries.
// Pure functions over plain values; every failure is an Error whose message is part of the interface,
// since verdicts are chosen from message words.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/v1/codecs.h"
#include "core/crypto.h"
#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::sarvek_receipt_v2 {
struct Receipt;
}

namespace varnel::merkle {

using Hash = crypto::Digest;

// SHA-256 of 0x00 followed by the leaf's bytes.
Hash hash_leaf(std::string_view leaf_bytes);
// SHA-256 of 0x01, left, right.
Hash hash_node(const Hash& left, const Hash& right);

// The proof that one leaf is in the tree of `tree_size` leaves whose root is `root_hash`. Hashes are
// hexadecimal text in either case, decoded only when the proof is verified.
struct InclusionProof {
  std::uint64_t leaf_index = 0;
  std::uint64_t tree_size = 0;
  std::vector<std::string> hashes;  // siblings, from the leaf's level upward
  std::string root_hash;

  // Reading: an object or a four-element array; the read error is the message text alone.
  VARNEL_RECORD(InclusionProof);
  static constexpr auto describe() {
    using T = InclusionProof;
    using namespace schemas;
    return record("InclusionProof", required<&T::leaf_index, v1::codec::decimal_u64>("leaf_index"),
                  required<&T::tree_size, v1::codec::decimal_u64>("tree_size"), required<&T::hashes>("hashes"),
                  required<&T::root_hash>("root_hash"));
  }

  std::expected<void, Error> verify(const Hash& leaf_hash) const;
  // The leaf of a witness receipt (SHA-256 of 0x00 and the canonical JSON of its signed facts) checked
  // with verify. Defined with the receipt (sarvek_receipt_v2.cpp).
  std::expected<void, Error> verify_with_receipt(const sarvek_receipt_v2::Receipt& receipt) const;
};

// RFC 9162 section 2.1.4 between the tree of `old_size` leaves and the tree of `new_size` leaves.
std::expected<void, Error> verify_consistency_proof(std::uint64_t old_size, std::uint64_t new_size,
                                                    std::span<const Hash> proof, const Hash& old_root,
                                                    const Hash& new_root);

// A v1 signed tree head: the witness key's signature over the root text, the time stamp and the size.
struct SignedTreeHead {
  std::uint64_t tree_size = 0;
  std::uint64_t timestamp = 0;
  std::string root_hash;  // signed and compared as the text given
  std::string signature;  // standard padded base64 of 64 bytes

  VARNEL_RECORD(SignedTreeHead);
  static constexpr auto describe() {
    using T = SignedTreeHead;
    using namespace schemas;
    return record("SignedTreeHead", required<&T::tree_size, v1::codec::decimal_u64>("tree_size"),
                  required<&T::timestamp, v1::codec::decimal_u64>("timestamp"), required<&T::root_hash>("root_hash"),
                  required<&T::signature>("signature"));
  }

  // "varnel.v1.sth", a line feed, then the canonical JSON of root_hash, timestamp and tree_size, the two
  // integers as decimal strings. Fails with "canonicalize v1 artifact".
  std::expected<std::string, Error> signable_bytes() const;
  // The signature under `public_key_b64` (standard padded base64 of the 32 key bytes).
  std::expected<void, Error> verify(std::string_view public_key_b64) const;
};

// What a witness receipt carries to place itself in the witness's log.
struct TransparencyProofs {
  InclusionProof inclusion_proof;
  std::optional<SignedTreeHead> sth_curr;
  std::optional<SignedTreeHead> sth_prev;
  std::optional<std::vector<std::string>> consistency_path;  // hex of 32-byte hashes

  // Reading: an object, or an array of exactly four elements with null for a member left out.
  VARNEL_RECORD(TransparencyProofs);
  static constexpr auto describe() {
    using T = TransparencyProofs;
    using namespace schemas;
    return record("TransparencyProofs", required<&T::inclusion_proof>("inclusion_proof"),
                  nullable<&T::sth_curr>("sth_curr"), nullable<&T::sth_prev>("sth_prev"),
                  nullable<&T::consistency_path>("consistency_path"));
  }

  // The current head against the inclusion root, then, with a previous head, both signatures and the
  // consistency of the two trees. The caller has already checked the inclusion proof against its leaf
  // and the current head's size and signature.
  std::expected<void, Error> verify(std::string_view public_key_b64) const;
};

}  // namespace varnel::merkle
