/*
 * Binds an activation, its activator, a target and a validity window into one record with a
 * signature set. Nested records for the target, the governance source and the signatures bring
 * their own member lists. describe() pins the schema and the permission to fixed texts and gives
 * the digests and times their codecs. checks() adds limits on the two free identifiers and the
 * order of the two times, and the Checked alias joins it all.
 */
#pragma once
// Who may execute one activation and on what authority, from `authorized_at` until (strictly before)
// `valid_until`. Checked for form only: no digest is recomputed and no signature of its set verified.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/authorization/charter_target_v1.h"
#include "schemas/authorization/governance_authorization_source_v1.h"
#include "schemas/runtime/record.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

enum class ActivationActorAuthorizationV1InvocationMode : std::uint8_t { DirectPrincipal, DelegatedDispatch };

// The array follows the enumerators by index, DirectPrincipal at 0 and DelegatedDispatch at 1, so
// change the two lists together.
constexpr auto unit_variant_names(ActivationActorAuthorizationV1InvocationMode) {
  return std::to_array<std::string_view>({"direct_principal", "delegated_dispatch"});
}

struct ActivationActorAuthorizationV1Unchecked {
  // The same text is written out again as the argument of the pinned codec in describe(). Change
  // both together, or a record built from this constant would no longer match the pinned schema.
  static constexpr std::string_view kSchema = "varnel.activation_actor_authorization.v1";

  // Starts as an empty string and is not filled from kSchema, so code that builds an authorization
  // has to assign it.
  std::string schema;
  std::string activation_actor_authorization_sha256;
  CharterTargetV1 target;
  std::string activation_id;
  std::string activator_commitment;
  // Pinned to "activation:execute", so this record cannot state any other permission; supporting
  // one means changing the codec in describe().
  std::string activator_permission;
  GovernanceAuthorizationSourceV1 authorization_source;
  // Left unset this is DirectPrincipal, a meaningful value, so a delegated dispatch has to be set
  // explicitly.
  ActivationActorAuthorizationV1InvocationMode invocation_mode{};
  std::string channel_binding_sha256;
  // Both ends of the window are kept as text in the form of the ts_iso_micros codec, and a
  // comparison with the current time has to be made by the user of the record; the checks only
  // compare the two with each other.
  std::string authorized_at;
  std::string valid_until;
  std::string activation_signer_trust_domain_id;
  std::string activation_signer_trust_manifest_sha256;
  std::string signature_policy_sha256;
  SignatureSetV1 signature_set;

  VARNEL_RECORD(ActivationActorAuthorizationV1Unchecked);
  static constexpr auto describe() {
    using T = ActivationActorAuthorizationV1Unchecked;
    using codec::sha256_hex;
    return record(
        "ActivationActorAuthorizationV1Unchecked",
        required<&T::schema, codec::pinned<"varnel.activation_actor_authorization.v1">>("schema"),
        required<&T::activation_actor_authorization_sha256, sha256_hex>("activation_actor_authorization_sha256"),
        required<&T::target>("target"), required<&T::activation_id>("activation_id"),
        required<&T::activator_commitment, sha256_hex>("activator_commitment"),
        required<&T::activator_permission, codec::pinned<"activation:execute">>("activator_permission"),
        required<&T::authorization_source>("authorization_source"), required<&T::invocation_mode>("invocation_mode"),
        required<&T::channel_binding_sha256, sha256_hex>("channel_binding_sha256"),
        required<&T::authorized_at, codec::ts_iso_micros>("authorized_at"),
        required<&T::valid_until, codec::ts_iso_micros>("valid_until"),
        required<&T::activation_signer_trust_domain_id>("activation_signer_trust_domain_id"),
        required<&T::activation_signer_trust_manifest_sha256, sha256_hex>("activation_signer_trust_manifest_sha256"),
        required<&T::signature_policy_sha256, sha256_hex>("signature_policy_sha256"),
        required<&T::signature_set>("signature_set"));
  }
  // The activation id needs a length of at least 4, while the trust domain id may be as short as
  // 1. The comparison of times is strict: 12:00:00 to 12:00:01 passes, but equal times fail, so a
  // window of zero length cannot occur in a record that passed.
  static constexpr auto checks() {
    return record_checks<ActivationActorAuthorizationV1Unchecked>(
        min_length("activation_id", 4), max_length("activation_id", 128),
        character_class("activation_id", "identifier"), min_length("activation_signer_trust_domain_id", 1),
        max_length("activation_signer_trust_domain_id", 128),
        character_class("activation_signer_trust_domain_id", "identifier"), less_than("authorized_at", "valid_until"));
  }
  friend bool operator==(const ActivationActorAuthorizationV1Unchecked&,
                         const ActivationActorAuthorizationV1Unchecked&) = default;
};

using ActivationActorAuthorizationV1 = Checked<ActivationActorAuthorizationV1Unchecked>;

}  // namespace varnel::schemas
