/*
 * Gathers the target, the issuer and snapshot digests, the chosen grants and the status position
 * into one record. describe() gives each member its written name and codec, which covers the form
 * of the digests and of the generation; checks() adds the rules for the trust domain id and the
 * grant list. The target, grants and status parts are records from other headers, included here as
 * whole members.
 */
#pragma once
// Binds a governed deployment to its entitlement trust domain, snapshot, selected grants and status chain.
// Not interpreted beyond form: no digest is recomputed. Its written form is covered by the self-hashes of
// the records that embed it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/authorization/charter_target_v1.h"
#include "schemas/entitlement/entitlement_grant_v1.h"
#include "schemas/entitlement/entitlement_status_v1.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct EntitlementBindingV1Unchecked {
  // The same text stands again as the pinned codec's argument in describe(); change both together,
  // or the constant will differ from what the reader accepts.
  static constexpr std::string_view kSchema = "varnel.entitlement_binding.v1";

  std::string schema;
  CharterTargetV1 target;
  std::string entitlement_trust_domain_id;
  // The largest u64, 18446744073709551615, is beyond 2^53, past which a double no longer holds
  // every integer; text keeps all the digits.
  std::string entitlement_enrollment_generation;  // canonical decimal u64 text
  std::string entitlement_issuer_root_pointer_sha256;
  std::string entitlement_issuer_manifest_sha256;
  // An empty optional stands for a written null, meaning that no recovery authorization is named.
  // A digest that is present goes through the same sha256_hex codec as the required ones.
  std::optional<std::string> entitlement_issuer_recovery_authorization_sha256;
  std::optional<std::string> entitlement_root_recovery_authorization_sha256;
  std::string entitlement_snapshot_sha256;
  std::string entitlement_effective_grants_sha256;
  std::vector<EntitlementGrantV1> selected_grants;  // document order; may be empty
  std::string capability_effective_grants_sha256;
  std::string entitlement_status_sha256;
  EntitlementStatusCoordinateV1 entitlement_status_coordinate;
  EntitlementStatusChainAnchorV1 entitlement_status_chain_anchor;

  VARNEL_RECORD(EntitlementBindingV1Unchecked);
  static constexpr auto describe() {
    using T = EntitlementBindingV1Unchecked;
    using codec::sha256_hex;
    // A digest member without sha256_hex would be taken as any text, since checks() has no rule
    // for digests. Give a new digest member the codec here.
    return record(
        "EntitlementBindingV1Unchecked", required<&T::schema, codec::pinned<"varnel.entitlement_binding.v1">>("schema"),
        required<&T::target>("target"), required<&T::entitlement_trust_domain_id>("entitlement_trust_domain_id"),
        required<&T::entitlement_enrollment_generation, codec::u64_string>("entitlement_enrollment_generation"),
        required<&T::entitlement_issuer_root_pointer_sha256, sha256_hex>("entitlement_issuer_root_pointer_sha256"),
        required<&T::entitlement_issuer_manifest_sha256, sha256_hex>("entitlement_issuer_manifest_sha256"),
        required_nullable<&T::entitlement_issuer_recovery_authorization_sha256, sha256_hex>(
            "entitlement_issuer_recovery_authorization_sha256"),
        required_nullable<&T::entitlement_root_recovery_authorization_sha256, sha256_hex>(
            "entitlement_root_recovery_authorization_sha256"),
        required<&T::entitlement_snapshot_sha256, sha256_hex>("entitlement_snapshot_sha256"),
        required<&T::entitlement_effective_grants_sha256, sha256_hex>("entitlement_effective_grants_sha256"),
        required<&T::selected_grants>("selected_grants"),
        required<&T::capability_effective_grants_sha256, sha256_hex>("capability_effective_grants_sha256"),
        required<&T::entitlement_status_sha256, sha256_hex>("entitlement_status_sha256"),
        required<&T::entitlement_status_coordinate>("entitlement_status_coordinate"),
        required<&T::entitlement_status_chain_anchor>("entitlement_status_chain_anchor"));
  }
  // Grant ids are identifiers (they begin with a letter), so the order is byte order of their texts.
  static constexpr auto checks() {
    // There is no min_items, so a binding with no selected grants passes. With grants "alpha" and
    // "beta", that order passes, "beta" before "alpha" fails the sort, and "alpha" twice fails
    // uniqueness even if the two grants differ elsewhere.
    return record_checks<EntitlementBindingV1Unchecked>(
        min_length("entitlement_trust_domain_id", 1), max_length("entitlement_trust_domain_id", 128),
        character_class("entitlement_trust_domain_id", "identifier"), max_items("selected_grants", 4096),
        sorted("selected_grants", "grant_id"), unique("selected_grants", "grant_id"));
  }
  // Two empty recovery digests compare equal, while an empty one never equals a present one.
  friend bool operator==(const EntitlementBindingV1Unchecked&, const EntitlementBindingV1Unchecked&) = default;
};

using EntitlementBindingV1 = Checked<EntitlementBindingV1Unchecked>;

}  // namespace varnel::schemas
