/*
 * Defines the closed list of signer roles, their JSON words and the small record that carries one
 * of them. The enumerators and the words are two parallel lists that have to stay in the same
 * order. The record pairs the chosen role with a pinned schema identifier, so a role is written as
 * an object and not as a bare string.
 */
#pragma once
// The role in which a signer acted: the `role` of every role-bound signature.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// Values are implicit and count up from zero, so inserting or moving an enumerator shifts those
// after it; make the same change in the name list below.
enum class SignatureRoleV1Value : std::uint8_t {
  CharterAuthor,
  StandardCharterRelease,
  VarnelReleaseRoot,
  CatalogRelease,
  PromptPackageRelease,
  CapabilityEnrollmentAuthority,
  CapabilitySnapshotIssuerRoot,
  CapabilitySnapshotIssuer,
  EntitlementEnrollmentAuthority,
  EntitlementIssuerRoot,
  EntitlementIssuer,
  ConfigSigner,
  TrustManifest,
  ReadinessEvaluator,
  ApprovalPolicyAuthority,
  ApprovalAuthority,
  ActivationSigner,
  PolicySigner,
  CatalogSigner,
  ModelSigner,
  ModelTrustAuthority,
  ObservedVolumeBasisSigner,
  DownloadTicketSigner,
  OutcomeSignalSource,
  ManagementDispatchSigner,
  NodeAgentOutcomeSigner,
};

// The unnamed parameter only selects the overload by enum type. Words stand at their enumerator's
// position: ConfigSigner is 11, and "config_signer" is at index 11.
constexpr auto unit_variant_names(SignatureRoleV1Value) {
  // The array takes its size from the list, so a forgotten word is not caught here.
  return std::to_array<std::string_view>({
      "charter_author",
      "standard_charter_release",
      "varnel_release_root",
      "catalog_release",
      "prompt_package_release",
      "capability_enrollment_authority",
      "capability_snapshot_issuer_root",
      "capability_snapshot_issuer",
      "entitlement_enrollment_authority",
      "entitlement_issuer_root",
      "entitlement_issuer",
      "config_signer",
      "trust_manifest",
      "readiness_evaluator",
      "approval_policy_authority",
      "approval_authority",
      "activation_signer",
      "policy_signer",
      "catalog_signer",
      "model_signer",
      "model_trust_authority",
      "observed_volume_basis_signer",
      "download_ticket_signer",
      "outcome_signal_source",
      "management_dispatch_signer",
      "node_agent_outcome_signer",
  });
}

struct SignatureRoleV1 {
  static constexpr std::string_view kSchema = "varnel.signature_role.v1";

  std::string schema;
  // Zero-initialised to CharterAuthor, a real role, so set it explicitly before writing a record.
  SignatureRoleV1Value value{};

  VARNEL_RECORD(SignatureRoleV1);
  static constexpr auto describe() {
    using T = SignatureRoleV1;
    return record("SignatureRoleV1",  //
                  required<&T::schema, codec::pinned<"varnel.signature_role.v1">>("schema"),
                  required<&T::value>("value"));
  }
  friend bool operator==(const SignatureRoleV1&, const SignatureRoleV1&) = default;
};

}  // namespace varnel::schemas
