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
#include <vector>

#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"
#include "verify/trust_anchor.h"
#include "verify/v1/receipt.h"

namespace varnel::receipt_mint_result_v2 {

// A witness key counts under these roles, in this order, and only at an independent anchor.
inline constexpr std::array<trust_anchor::AnchorRole, 2> kWitnessRoles = {trust_anchor::AnchorRole::Witness,
                                                                          trust_anchor::AnchorRole::ReceiptService};

// The one failure of verify_result. It prints the verdict word it means; its debug form is the
// variant's name.
class ReceiptMintResultV2VerifyError {
 public:
  enum Kind : std::uint8_t { InvalidSchema, InvalidSignature, InvalidTrustAnchor, InvalidHash, IncompleteProof };

  static constexpr std::array<std::string_view, 5> kMessages = {"invalid_schema", "invalid_signature",
                                                                "invalid_trust_anchor", "invalid_hash",
                                                                "incomplete_proof"};
  static constexpr std::array<std::string_view, 5> kNames = {"InvalidSchema", "InvalidSignature",
                                                             "InvalidTrustAnchor", "InvalidHash", "IncompleteProof"};

  constexpr ReceiptMintResultV2VerifyError(Kind kind) noexcept : kind_(kind) {}  // implicit, as for a plain enum

  constexpr Kind kind() const noexcept { return kind_; }
  std::string to_string() const { return std::string(kMessages[kind_]); }
  std::vector<std::string> sources() const { return {}; }
  constexpr std::string_view debug_name() const noexcept { return kNames[kind_]; }
  friend constexpr bool operator==(ReceiptMintResultV2VerifyError, ReceiptMintResultV2VerifyError) = default;

 private:
  Kind kind_;
};

// The receipt the mint result carries, once every check passed. The expected tenant defaults to the
// head's own; without a trust-anchor set (nullptr) no key is judged.
std::expected<v1::ReceiptV1, ReceiptMintResultV2VerifyError> verify_result(
    const schemas::ReceiptMintResultV2& result, std::optional<std::string_view> expected_tenant,
    const trust_anchor::TrustAnchorSet* anchors);

}  // namespace varnel::receipt_mint_result_v2
