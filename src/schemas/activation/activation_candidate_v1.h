/*
 * Describes the candidate twice over one plain struct: describe() ties each field to its JSON name
 * and codec, and checks() adds rules on identifier lengths, characters and members that must be
 * null together. The capability parts bring checks of their own, so the rules here cover this
 * level's identifiers and the links between parts. The bundle holds the Checked alias declared at
 * the end, not the raw struct.
 */
#pragma once
// The candidate of one activation of a governed deployment: everything the activation was compiled and
// approved against, bound together. It arrives only inside an activation bundle, whose self-hash covers
// the candidate as written back here. Its own `activation_candidate_sha256` is tested for form only.

#include <optional>
#include <string>
#include <string_view>

#include "schemas/activation/candidate_capability.h"
#include "schemas/activation/candidate_charter_interpretation_plan.h"
#include "schemas/activation/candidate_runtime_dependencies_catalogs.h"
#include "schemas/activation/candidate_target_configuration_policy.h"
#include "schemas/authorization/activation_actor_authorization_v1.h"
#include "schemas/authorization/standard_charter_provenance_v1.h"
#include "schemas/entitlement/entitlement_binding_v1.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The raw form can hold combinations that checks() refuses, such as a signer domain without its
// manifest. Code that relies on those rules should take ActivationCandidateV1 instead.
struct ActivationCandidateV1Unchecked {
  // describe() spells the same text again as the pinned value of `schema`, so the two must change
  // together.
  static constexpr std::string_view kSchema = "varnel.activation_candidate.v1";

  std::string schema;
  std::string activation_candidate_sha256;
  std::string activation_id;
  ActivationCandidateV1_ActivationCandidateTarget target;
  ActivationActorAuthorizationV1 activation_actor_authorization;
  ActivationCandidateV1_ActivationCandidateCharter charter;
  // May be null on its own: no check here ties its presence to the charter.
  std::optional<StandardCharterProvenanceV1> standard_charter_provenance;
  ActivationCandidateV1_ActivationCandidateInterpretation interpretation;
  ActivationCandidateV1_ActivationCandidateCapabilitySnapshot capability_snapshot;
  ActivationCandidateV1_ActivationCandidateCapabilityStatus capability_status;
  std::optional<std::string> compatibility_requirements_sha256;  // the one member left out when none
  ActivationCandidateV1_ActivationCandidatePolicy policy;
  ActivationCandidateV1_ActivationCandidateEnforcementPlan enforcement_plan;
  ActivationCandidateV1_ActivationCandidateRuntimeDependencies runtime_dependencies;
  ActivationCandidateV1_ActivationCandidateConfiguration configuration;
  ActivationCandidateV1_ActivationCandidateCatalogs catalogs;
  // Null exactly when the snapshot's coordinate and the status's `statement_sha256` are null. The
  // status's own check ties its coordinate and `valid_until` to that statement, so five members in
  // three parts are present or absent together.
  std::optional<EntitlementBindingV1> entitlement_binding;
  std::optional<std::string> model_pack_manifest_sha256;
  std::optional<std::string> expected_parent_revision_id;
  // Of the four pairs of trust domain and manifest digest, only the approval signer's can be null.
  // The other three are required in both halves and so need no rule on joint presence.
  std::string readiness_evaluator_trust_domain_id;
  std::string readiness_evaluator_trust_manifest_sha256;
  std::optional<std::string> approval_signer_trust_domain_id;
  std::optional<std::string> approval_signer_trust_manifest_sha256;
  std::string activation_signer_trust_domain_id;
  std::string activation_signer_trust_manifest_sha256;
  // The bundle carries this digest, the head digest and the authority snapshot digest again under
  // the same names. The checks in these two records do not compare the copies.
  std::string activation_approval_policy_sha256;
  std::string activation_approval_policy_head_sha256;
  std::string approval_policy_authority_trust_domain_id;
  std::string approval_policy_authority_trust_manifest_sha256;
  std::optional<std::string> approval_authority_snapshot_sha256;

  VARNEL_RECORD(ActivationCandidateV1Unchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1Unchecked;
    using codec::sha256_hex;
    // The choice between required_nullable and optional decides the written form: a null
    // `entitlement_binding` is still written as a null member, while an empty
    // `compatibility_requirements_sha256` leaves no member at all. The bundle's self-hash covers
    // that form, so moving a member from one kind to the other changes the digest of every bundle
    // where it is empty.
    return record(
        "ActivationCandidateV1Unchecked",
        required<&T::schema, codec::pinned<"varnel.activation_candidate.v1">>("schema"),
        required<&T::activation_candidate_sha256, sha256_hex>("activation_candidate_sha256"),
        required<&T::activation_id>("activation_id"), required<&T::target>("target"),
        required<&T::activation_actor_authorization>("activation_actor_authorization"),
        required<&T::charter>("charter"),
        required_nullable<&T::standard_charter_provenance>("standard_charter_provenance"),
        required<&T::interpretation>("interpretation"), required<&T::capability_snapshot>("capability_snapshot"),
        required<&T::capability_status>("capability_status"),
        optional<&T::compatibility_requirements_sha256, sha256_hex>("compatibility_requirements_sha256"),
        required<&T::policy>("policy"), required<&T::enforcement_plan>("enforcement_plan"),
        required<&T::runtime_dependencies>("runtime_dependencies"), required<&T::configuration>("configuration"),
        required<&T::catalogs>("catalogs"), required_nullable<&T::entitlement_binding>("entitlement_binding"),
        required_nullable<&T::model_pack_manifest_sha256, sha256_hex>("model_pack_manifest_sha256"),
        required_nullable<&T::expected_parent_revision_id>("expected_parent_revision_id"),
        required<&T::readiness_evaluator_trust_domain_id>("readiness_evaluator_trust_domain_id"),
        required<&T::readiness_evaluator_trust_manifest_sha256, sha256_hex>(
            "readiness_evaluator_trust_manifest_sha256"),
        required_nullable<&T::approval_signer_trust_domain_id>("approval_signer_trust_domain_id"),
        required_nullable<&T::approval_signer_trust_manifest_sha256, sha256_hex>(
            "approval_signer_trust_manifest_sha256"),
        required<&T::activation_signer_trust_domain_id>("activation_signer_trust_domain_id"),
        required<&T::activation_signer_trust_manifest_sha256, sha256_hex>("activation_signer_trust_manifest_sha256"),
        required<&T::activation_approval_policy_sha256, sha256_hex>("activation_approval_policy_sha256"),
        required<&T::activation_approval_policy_head_sha256, sha256_hex>("activation_approval_policy_head_sha256"),
        required<&T::approval_policy_authority_trust_domain_id>("approval_policy_authority_trust_domain_id"),
        required<&T::approval_policy_authority_trust_manifest_sha256, sha256_hex>(
            "approval_policy_authority_trust_manifest_sha256"),
        required_nullable<&T::approval_authority_snapshot_sha256, sha256_hex>("approval_authority_snapshot_sha256"));
  }
  // Members are named here by their JSON names as text, not by field pointers, so renaming one in
  // describe() means renaming it here too. A dotted name reaches into a nested part.
  static constexpr auto checks() {
    // The lower length bound differs by member: 4 for `activation_id`, 3 for the parent revision
    // and 1 for trust domains, all with an upper bound of 128. The text "abc" is thus long enough
    // for a parent revision but too short for an activation.
    return record_checks<ActivationCandidateV1Unchecked>(
        min_length("activation_id", 4), max_length("activation_id", 128),
        character_class("activation_id", "identifier"), min_length("expected_parent_revision_id", 3),
        max_length("expected_parent_revision_id", 128), character_class("expected_parent_revision_id", "identifier"),
        min_length("readiness_evaluator_trust_domain_id", 1), max_length("readiness_evaluator_trust_domain_id", 128),
        character_class("readiness_evaluator_trust_domain_id", "identifier"),
        min_length("approval_signer_trust_domain_id", 1), max_length("approval_signer_trust_domain_id", 128),
        character_class("approval_signer_trust_domain_id", "identifier"),
        min_length("activation_signer_trust_domain_id", 1), max_length("activation_signer_trust_domain_id", 128),
        character_class("activation_signer_trust_domain_id", "identifier"),
        min_length("approval_policy_authority_trust_domain_id", 1),
        max_length("approval_policy_authority_trust_domain_id", 128),
        character_class("approval_policy_authority_trust_domain_id", "identifier"),
        same_nullness("approval_signer_trust_domain_id", "approval_signer_trust_manifest_sha256"),
        same_nullness("entitlement_binding", "capability_snapshot.coordinate", "capability_status.statement_sha256"));
  }
  // Compares every field, including the stated `activation_candidate_sha256`, so two candidates
  // that differ only in that digest are unequal.
  friend bool operator==(const ActivationCandidateV1Unchecked&, const ActivationCandidateV1Unchecked&) = default;
};

using ActivationCandidateV1 = Checked<ActivationCandidateV1Unchecked>;

}  // namespace varnel::schemas
