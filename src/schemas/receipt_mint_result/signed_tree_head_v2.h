#pragma once
// The witness log's tenant-scoped signed tree head as it travels inside a receipt mint result. Every
// number is kept as its canonical decimal text; the tenant is any text here and is judged only when
// the head is verified (attestation/sth_v2, which holds the numbers as integers).

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct SignedTreeHeadV2 {
  std::string tenant;
  std::string epoch;
  std::string root_hash;
  std::string timestamp;
  std::string tree_size;
  std::string signature;  // canonical padded standard base64 of 64 bytes

  VARNEL_RECORD(SignedTreeHeadV2);
  static constexpr auto describe() {
    using T = SignedTreeHeadV2;
    return record("SignedTreeHeadV2", required<&T::tenant>("tenant"), required<&T::epoch, codec::u64_string>("epoch"),
                  required<&T::root_hash, codec::sha256_hex>("root_hash"),
                  required<&T::timestamp, codec::u64_string>("timestamp"),
                  required<&T::tree_size, codec::u64_string>("tree_size"),
                  required<&T::signature, codec::b64_fixed_len<64>>("signature"));
  }
  friend bool operator==(const SignedTreeHeadV2&, const SignedTreeHeadV2&) = default;
};

}  // namespace varnel::schemas
