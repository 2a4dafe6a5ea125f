#pragma once
// The check of a receipt mint result end to end: its schema, the bare v1 receipt it carries and that
// receipt's signature, optionally the receipt key against the trust anchors, the receipt's leaf hash,
// its inclusion in the tenant's log and the log's tenant-scoped tree head, signed by the receipt's key.
// A failure is one verdict word; the underlying error is dropped.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "attestation/v1/receipt.h"
#include "core/variant_error.h"
#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"
#include "trust/trust_anchor.h"

namespace varnel::receipt_mint_result_v2 {

// A witness key counts under these roles, in this order, and only at an independent anchor.
inline constexpr std::array<trust_anchor::AnchorRole, 2> kWitnessRoles = {trust_anchor::AnchorRole::Witness,
                                                                          trust_anchor::AnchorRole::ReceiptService};

// The failures of verify_result, in this order. Each prints the verdict word it means; its debug form
// is its name.
struct ReceiptMintResultV2VerifyErrorVariants {
  enum Kind : std::uint8_t { InvalidSchema, InvalidSignature, InvalidTrustAnchor, InvalidHash, IncompleteProof };
  static constexpr std::array<std::string_view, 5> kMessages = {
      "invalid_schema", "invalid_signature", "invalid_trust_anchor", "invalid_hash", "incomplete_proof"};
  static constexpr std::array<std::string_view, 5> kNames = {"InvalidSchema", "InvalidSignature", "InvalidTrustAnchor",
                                                             "InvalidHash", "IncompleteProof"};
};
using ReceiptMintResultV2VerifyError = VariantError<ReceiptMintResultV2VerifyErrorVariants>;

// The receipt the mint result carries, once every check passed. The expected tenant defaults to the
// head's own; without a trust-anchor set (nullptr) no key is judged.
std::expected<v1::ReceiptV1, ReceiptMintResultV2VerifyError> verify_result(
    const schemas::ReceiptMintResultV2& result, std::optional<std::string_view> expected_tenant,
    const trust_anchor::TrustAnchorSet* anchors);

}  // namespace varnel::receipt_mint_result_v2
