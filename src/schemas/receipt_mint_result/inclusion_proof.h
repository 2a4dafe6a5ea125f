#pragma once
// The proof that a leaf is in the witness log, as it travels inside a receipt mint result: numbers as
// canonical decimal texts, the sibling hashes as texts that are judged only when the proof is checked.
// Not merkle::InclusionProof, which holds the numbers as integers and does the checking.

#include <string>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct InclusionProof {
  std::string leaf_index;
  std::string tree_size;
  std::vector<std::string> hashes;  // siblings from the leaf upward, any texts; may be empty
  std::string root_hash;

  VARNEL_RECORD(InclusionProof);
  static constexpr auto describe() {
    using T = InclusionProof;
    return record("InclusionProof", required<&T::leaf_index, codec::u64_string>("leaf_index"),
                  required<&T::tree_size, codec::u64_string>("tree_size"), required<&T::hashes>("hashes"),
                  required<&T::root_hash, codec::sha256_hex>("root_hash"));
  }
  friend bool operator==(const InclusionProof&, const InclusionProof&) = default;
};

}  // namespace varnel::schemas
