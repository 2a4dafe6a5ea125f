#pragma once
// Where a binding's entitlement status stands (a pair of epochs) and what its status chain rests on (a
// union tagged by "kind"). Pure data: reading is the whole check and nothing is compared with the binding.

#include <string>
#include <variant>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct EntitlementStatusCoordinateV1 {
  std::string issuer_epoch;  // canonical decimal u64 texts
  std::string status_epoch;

  VARNEL_RECORD(EntitlementStatusCoordinateV1);
  static constexpr auto describe() {
    using T = EntitlementStatusCoordinateV1;
    return record("EntitlementStatusCoordinateV1", required<&T::issuer_epoch, codec::u64_string>("issuer_epoch"),
                  required<&T::status_epoch, codec::u64_string>("status_epoch"));
  }
  friend bool operator==(const EntitlementStatusCoordinateV1&, const EntitlementStatusCoordinateV1&) = default;
};

// The variants of the chain anchor. Every kind carries the enrollment generation (canonical decimal u64
// text) and the issuer root pointer digest; all but the genesis name the digest they continue from.
struct EntitlementStatusChainAnchorV1Genesis {
  std::string entitlement_enrollment_generation;
  std::string entitlement_issuer_root_pointer_sha256;

  static constexpr auto describe() {
    using T = EntitlementStatusChainAnchorV1Genesis;
    return record(
        "Genesis",
        required<&T::entitlement_enrollment_generation, codec::u64_string>("entitlement_enrollment_generation"),
        required<&T::entitlement_issuer_root_pointer_sha256, codec::sha256_hex>(
            "entitlement_issuer_root_pointer_sha256"));
  }
  friend bool operator==(const EntitlementStatusChainAnchorV1Genesis&,
                         const EntitlementStatusChainAnchorV1Genesis&) = default;
};

// The three kinds that continue from a digest differ only in that digest's member name.
template <FixedString Variant, FixedString DigestMember>
struct EntitlementStatusChainAnchorV1Continued {
  std::string entitlement_enrollment_generation;
  std::string entitlement_issuer_root_pointer_sha256;
  std::string continued_from_sha256;  // written under `DigestMember`

  static constexpr auto describe() {
    using T = EntitlementStatusChainAnchorV1Continued;
    return record(
        Variant.view(),
        required<&T::entitlement_enrollment_generation, codec::u64_string>("entitlement_enrollment_generation"),
        required<&T::entitlement_issuer_root_pointer_sha256, codec::sha256_hex>(
            "entitlement_issuer_root_pointer_sha256"),
        required<&T::continued_from_sha256, codec::sha256_hex>(DigestMember.view()));
  }
  friend bool operator==(const EntitlementStatusChainAnchorV1Continued&,
                         const EntitlementStatusChainAnchorV1Continued&) = default;
};

using EntitlementStatusChainAnchorV1Predecessor =
    EntitlementStatusChainAnchorV1Continued<"Predecessor", "predecessor_status_sha256">;
using EntitlementStatusChainAnchorV1IssuerRecovery =
    EntitlementStatusChainAnchorV1Continued<"IssuerRecovery", "issuer_recovery_authorization_sha256">;
using EntitlementStatusChainAnchorV1RootRecovery =
    EntitlementStatusChainAnchorV1Continued<"RootRecovery", "root_recovery_authorization_sha256">;

struct EntitlementStatusChainAnchorV1 {
  std::variant<EntitlementStatusChainAnchorV1Genesis, EntitlementStatusChainAnchorV1Predecessor,
               EntitlementStatusChainAnchorV1IssuerRecovery, EntitlementStatusChainAnchorV1RootRecovery>
      value;

  VARNEL_RECORD(EntitlementStatusChainAnchorV1);
  static constexpr auto describe() {
    return tagged_union<&EntitlementStatusChainAnchorV1::value>("EntitlementStatusChainAnchorV1", "kind", "genesis",
                                                                "predecessor", "issuer_recovery", "root_recovery");
  }
  friend bool operator==(const EntitlementStatusChainAnchorV1&, const EntitlementStatusChainAnchorV1&) = default;
};

}  // namespace varnel::schemas
