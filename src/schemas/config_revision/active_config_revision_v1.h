/*
 * Gathers the identifiers, digests and nested records of one activation into a single record, with
 * its shape and its limits stated apart. describe() gives each member a written name and tests
 * digests, the sequence and the activation time through codecs; checks() bounds the five plain
 * texts that have no codec. Neither relates one member to another, so whether the digests agree
 * with the revision named by `revision_id` is for the user of the record to establish.
 * ActiveConfigRevisionV1 is the form wrapped in Checked.
 */
#pragma once
// The local pointer to a system's active configuration revision: which revision is active, by which
// activation, and the digests that activation was made against. No schema member, self-hash or signatures.

#include <optional>
#include <string>

#include "schemas/authorization/standard_charter_provenance_v1.h"
#include "schemas/config_revision/capability_status_coordinate_v1.h"
#include "schemas/entitlement/entitlement_binding_v1.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ActiveConfigRevisionV1Unchecked {
  std::string system_id_hash;
  std::string environment;
  std::string activation_id;
  std::string activation_actor_authorization_sha256;
  std::string verified_activation_invocation_sha256;
  std::string activation_channel_binding_sha256;
  std::string activator_commitment;
  std::string activation_candidate_sha256;
  std::string activation_bundle_sha256;
  std::string revision_id;
  std::string config_revision_sha256;
  // The canonical form leaves one spelling per number, so equal sequences are equal texts.
  // Ordering still needs numbers, since "10" sorts before "9" as text.
  std::string revision_sequence;  // canonical decimal u64 text
  std::string effective_config_hash;
  std::string raw_config_hash;
  std::string enforcement_config_hash;
  std::string runtime_dependency_predicate_set_sha256;
  std::string charter_version_sha256;
  std::string interpretation_sha256;
  std::string capability_snapshot_sha256;
  std::string capability_trust_domain_id;
  std::string capability_issuer_manifest_sha256;
  // May be null, but the member name still has to be present when read, because describe() uses
  // required_nullable and not optional. The same holds for `standard_charter_provenance` and
  // `config_revision_approval_sha256`; each of the three may be null without regard to the others.
  std::optional<std::string> capability_issuer_recovery_authorization_sha256;
  std::string capability_status_statement_sha256;
  // This coordinate, the statement digest above and the entitlement binding below are required
  // here, while ConfigRevisionV1 lets its three counterparts be null together. For a revision
  // sealed without them, whoever writes this record has to obtain them from somewhere other than
  // the revision.
  CapabilityStatusCoordinateV1 capability_status_coordinate;
  EntitlementBindingV1 entitlement_binding;
  // Holds the Checked form, so the length and character rules of the provenance record belong to
  // its own type and are not repeated in checks() below.
  std::optional<StandardCharterProvenanceV1> standard_charter_provenance;
  std::string policy_document_sha256;
  std::string resolved_enforcement_plan_sha256;
  std::string activation_readiness_report_sha256;
  std::optional<std::string> config_revision_approval_sha256;
  std::string activation_approval_policy_sha256;
  std::string activation_approval_policy_head_sha256;
  std::string config_signer_trust_domain_id;
  std::string config_signer_trust_manifest_sha256;
  std::string activated_at;
  std::string lifecycle_event_hash;

  VARNEL_RECORD(ActiveConfigRevisionV1Unchecked);
  static constexpr auto describe() {
    using T = ActiveConfigRevisionV1Unchecked;
    using codec::sha256_hex;
    // Texts without a codec are limited by checks(), and nested records bring their own
    // descriptions. A new digest member needs sha256_hex named here, since leaving the codec out
    // would accept it as plain text.
    return record(
        "ActiveConfigRevisionV1Unchecked", required<&T::system_id_hash, sha256_hex>("system_id_hash"),
        required<&T::environment>("environment"), required<&T::activation_id>("activation_id"),
        required<&T::activation_actor_authorization_sha256, sha256_hex>("activation_actor_authorization_sha256"),
        required<&T::verified_activation_invocation_sha256, sha256_hex>("verified_activation_invocation_sha256"),
        required<&T::activation_channel_binding_sha256, sha256_hex>("activation_channel_binding_sha256"),
        required<&T::activator_commitment, sha256_hex>("activator_commitment"),
        required<&T::activation_candidate_sha256, sha256_hex>("activation_candidate_sha256"),
        required<&T::activation_bundle_sha256, sha256_hex>("activation_bundle_sha256"),
        required<&T::revision_id>("revision_id"),
        required<&T::config_revision_sha256, sha256_hex>("config_revision_sha256"),
        required<&T::revision_sequence, codec::u64_string>("revision_sequence"),
        required<&T::effective_config_hash, sha256_hex>("effective_config_hash"),
        required<&T::raw_config_hash, sha256_hex>("raw_config_hash"),
        required<&T::enforcement_config_hash, sha256_hex>("enforcement_config_hash"),
        required<&T::runtime_dependency_predicate_set_sha256, sha256_hex>("runtime_dependency_predicate_set_sha256"),
        required<&T::charter_version_sha256, sha256_hex>("charter_version_sha256"),
        required<&T::interpretation_sha256, sha256_hex>("interpretation_sha256"),
        required<&T::capability_snapshot_sha256, sha256_hex>("capability_snapshot_sha256"),
        required<&T::capability_trust_domain_id>("capability_trust_domain_id"),
        required<&T::capability_issuer_manifest_sha256, sha256_hex>("capability_issuer_manifest_sha256"),
        required_nullable<&T::capability_issuer_recovery_authorization_sha256, sha256_hex>(
            "capability_issuer_recovery_authorization_sha256"),
        required<&T::capability_status_statement_sha256, sha256_hex>("capability_status_statement_sha256"),
        required<&T::capability_status_coordinate>("capability_status_coordinate"),
        required<&T::entitlement_binding>("entitlement_binding"),
        required_nullable<&T::standard_charter_provenance>("standard_charter_provenance"),
        required<&T::policy_document_sha256, sha256_hex>("policy_document_sha256"),
        required<&T::resolved_enforcement_plan_sha256, sha256_hex>("resolved_enforcement_plan_sha256"),
        required<&T::activation_readiness_report_sha256, sha256_hex>("activation_readiness_report_sha256"),
        required_nullable<&T::config_revision_approval_sha256, sha256_hex>("config_revision_approval_sha256"),
        required<&T::activation_approval_policy_sha256, sha256_hex>("activation_approval_policy_sha256"),
        required<&T::activation_approval_policy_head_sha256, sha256_hex>("activation_approval_policy_head_sha256"),
        required<&T::config_signer_trust_domain_id>("config_signer_trust_domain_id"),
        required<&T::config_signer_trust_manifest_sha256, sha256_hex>("config_signer_trust_manifest_sha256"),
        required<&T::activated_at, codec::ts_iso_micros>("activated_at"),
        required<&T::lifecycle_event_hash, sha256_hex>("lifecycle_event_hash"));
  }
  static constexpr auto checks() {
    // The limits for `revision_id` are those ConfigRevisionV1 sets for its own `revision_id`. Keep
    // the two alike: a tighter rule here would leave some valid revisions that could not be
    // recorded as active. With a lower bound of 4, a three-letter `activation_id` is too short,
    // while a one-letter `environment` meets its bound of 1.
    return record_checks<ActiveConfigRevisionV1Unchecked>(
        min_length("environment", 1), max_length("environment", 128), character_class("environment", "identifier"),
        min_length("activation_id", 4), max_length("activation_id", 128),
        character_class("activation_id", "identifier"), min_length("revision_id", 4), max_length("revision_id", 128),
        character_class("revision_id", "config_revision_id"), min_length("capability_trust_domain_id", 1),
        max_length("capability_trust_domain_id", 128), character_class("capability_trust_domain_id", "identifier"),
        min_length("config_signer_trust_domain_id", 1), max_length("config_signer_trust_domain_id", 128),
        character_class("config_signer_trust_domain_id", "identifier"));
  }
  // Compares all members, `activated_at` and `activation_id` included, so two activations of the
  // same revision are unequal when either differs.
  friend bool operator==(const ActiveConfigRevisionV1Unchecked&, const ActiveConfigRevisionV1Unchecked&) = default;
};

using ActiveConfigRevisionV1 = Checked<ActiveConfigRevisionV1Unchecked>;

}  // namespace varnel::schemas
