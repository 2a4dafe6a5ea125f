#pragma once
// The witness service's answer when it mints a receipt: the v1 receipt it signed (held as received),
// that receipt's Merkle leaf hash, the proof that the leaf is in the tenant's log and the log's signed
// tree head. Reading checks form only: `schema` is compared and `receipt` read by the mint result
// verifier; `namespace_declaration_hash` and `replayed` are carried for the caller, never verified.

#include <string>

#include "platform/json/value.h"
#include "schemas/receipt_mint_result/inclusion_proof.h"
#include "schemas/receipt_mint_result/signed_tree_head_v2.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

inline constexpr std::string_view kReceiptMintResultV2Schema = "varnel.receipt_mint_result.v2";

struct ReceiptMintResultV2 {
  std::string schema;
  json::Value receipt;
  std::string leaf_hash;
  InclusionProof inclusion_proof;
  SignedTreeHeadV2 sth;
  std::string namespace_declaration_hash;
  bool replayed = false;

  VARNEL_RECORD(ReceiptMintResultV2);
  static constexpr auto describe() {
    using T = ReceiptMintResultV2;
    return record("ReceiptMintResultV2", required<&T::schema>("schema"), required<&T::receipt>("receipt"),
                  required<&T::leaf_hash, codec::sha256_hex>("leaf_hash"),
                  required<&T::inclusion_proof>("inclusion_proof"), required<&T::sth>("sth"),
                  required<&T::namespace_declaration_hash, codec::sha256_hex>("namespace_declaration_hash"),
                  required<&T::replayed>("replayed"));
  }
  friend bool operator==(const ReceiptMintResultV2&, const ReceiptMintResultV2&) = default;
};

}  // namespace varnel::schemas
