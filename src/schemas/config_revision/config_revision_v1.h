/*
 * Joins the inputs, results and signatures of a configuration revision in one record whose digest
 * can be recomputed from its content. The codecs in describe() test members one at a time, and
 * checks() adds text limits, rules for the list of changes and rules that tie nullable members
 * together. The self-hash functions take the Checked form and share one SelfHashConvention, so
 * they agree on what is covered. Outside the two members that convention leaves out, any change to
 * names, values or null handling in the written form also changes the digest.
 */
#pragma once
// One signed configuration revision of a governed system: what it rests on (mostly by digest), the
// configuration hashes it yields, the revision it expects to follow, how it came about and its signatures.
// It carries its own digest, `config_revision_sha256`, over its written form (see the self-hash below).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/authorization/charter_target_v1.h"
#include "schemas/authorization/standard_charter_provenance_v1.h"
#include "schemas/config_revision/capability_status_coordinate_v1.h"
#include "schemas/config_revision/config_change_v1.h"
#include "schemas/entitlement/entitlement_binding_v1.h"
#include "schemas/runtime/record.h"
#include "schemas/runtime/self_hash.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

struct ConfigRevisionV1Unchecked {
  // The same text is pinned for `schema` in describe() and opens the self-hash convention below.
  // The three are separate literals and have to be kept equal.
  static constexpr std::string_view kSchema = "varnel.config_revision.v1";

  std::string schema;
  std::string revision_id;
  // Has to be computed after all other members except `signature_set` are final, because a later
  // edit to any of them makes the stored digest stale. The codec tests only the form and checks()
  // has no rule for a match, so a well-formed but wrong digest is found by
  // configrevisionv1_verify_self_hash. Storing the digest here does not disturb it, as this member
  // is outside the hashed form.
  std::string config_revision_sha256;
  // As text it can carry the full range up to 18446744073709551615, where JSON readers that hold
  // numbers as doubles are exact only up to 2^53. Compare sequences as numbers, since "10" sorts
  // before "9".
  std::string revision_sequence;  // canonical decimal u64 text
  CharterTargetV1 target;
  std::string system_id_hash;
  std::string environment;
  std::string charter_version_id;
  std::string charter_version_sha256;
  std::string interpretation_id;
  std::string interpretation_sha256;
  std::string capability_snapshot_sha256;
  std::string capability_trust_domain_id;
  std::string capability_issuer_manifest_sha256;
  // Null stands alone here: unlike the two `_at_seal` members below, this one is tied to no other
  // member by checks().
  std::optional<std::string> capability_issuer_recovery_authorization_sha256;
  // Forms a group with the coordinate below and `entitlement_binding`: all three are null or all
  // three are set. Setting this digest while leaving the binding null breaks the same_nullness
  // rule, so code that fills one has to fill the others.
  std::optional<std::string> capability_status_statement_sha256_at_seal;
  std::optional<CapabilityStatusCoordinateV1> capability_status_coordinate_at_seal;
  std::string control_catalog_sha256;
  std::string drift_recipe_catalog_sha256;
  std::string drift_detector_catalog_sha256;
  std::optional<std::string> observed_volume_basis_sha256;
  std::string window_conversion_rule_sha256;
  std::string model_catalog_sha256;
  std::optional<std::string> model_pack_manifest_sha256;
  std::optional<EntitlementBindingV1> entitlement_binding;
  std::string schema_bundle_sha256;
  std::string policy_id;
  std::string policy_document_sha256;
  std::optional<StandardCharterProvenanceV1> standard_charter_provenance;
  std::string resolved_enforcement_plan_sha256;
  std::string activation_approval_policy_sha256;
  std::string activation_approval_policy_head_sha256;
  std::string base_compiled_config_hash;
  // The parent's id and its two hashes are null together or set together. A revision that names a
  // parent but leaves `expected_parent_raw_config_hash` null fails the rule; one with all three
  // null satisfies it and states no expected parent.
  std::optional<std::string> expected_parent_revision_id;
  std::optional<std::string> expected_parent_config_hash;
  std::optional<std::string> expected_parent_raw_config_hash;
  std::string effective_config_hash;
  std::string raw_config_hash;
  std::string enforcement_config_hash;
  // Absence leaves no trace in the canonical JSON, whereas a nullable member with no value still
  // contributes its name and `null`. Turning this into a required_nullable member would therefore
  // change the digest of each revision that lacks it.
  std::optional<std::string> runtime_configuration_sha256;  // the one member that may be left out
  std::string canonicalizer_version;
  std::string path_registry_version;
  std::string path_registry_hash;
  std::string runtime_dependency_predicate_set_sha256;
  std::string runtime_dependency_predicate_set_generator_id;
  std::string runtime_dependency_predicate_set_generator_version;
  std::string runtime_dependency_predicate_set_generator_content_sha256;
  std::string config_signer_trust_domain_id;
  std::string config_signer_trust_manifest_sha256;
  std::optional<std::string> trust_transition_sha256;
  std::string compilation_provenance_sha256;
  // Origin, policy relation and reason code are read independently, and checks() relates none of
  // them to another or to the parent members. Code that relies on a certain combination has to
  // test for it.
  ConfigRevisionV1Origin origin{};
  ConfigRevisionV1PolicyRelation policy_relation{};
  // The order is part of the digest, because canonical JSON keeps arrays as they stand. Two
  // changes with the same `rule_id` may come in either order, yet swapping them gives another
  // digest, so a revision that has been hashed must keep its order.
  std::vector<ConfigChangeV1> changes;  // document order
  ConfigRevisionReasonCodeV1 reason_code;
  std::string actor_commitment;
  std::string created_at;
  // Covered by the self-hash although `signature_set` is not. Replacing the policy digest
  // therefore changes the revision's digest, while adding a signature leaves it as it was.
  std::string signature_policy_sha256;
  SignatureSetV1 signature_set;

  VARNEL_RECORD(ConfigRevisionV1Unchecked);
  static constexpr auto describe() {
    using T = ConfigRevisionV1Unchecked;
    using codec::sha256_hex;
    // Three kinds of entry decide how a missing value is treated: required needs a value,
    // required_nullable needs the name but accepts null, and optional lets the name be absent.
    // Moving a member from one kind to another changes which documents can be read and, for an
    // empty value, the bytes that are hashed. The quoted names are also what checks() and the
    // self-hash convention refer to.
    return record(
        "ConfigRevisionV1Unchecked", required<&T::schema, codec::pinned<"varnel.config_revision.v1">>("schema"),
        required<&T::revision_id>("revision_id"),
        required<&T::config_revision_sha256, sha256_hex>("config_revision_sha256"),
        required<&T::revision_sequence, codec::u64_string>("revision_sequence"), required<&T::target>("target"),
        required<&T::system_id_hash, sha256_hex>("system_id_hash"), required<&T::environment>("environment"),
        required<&T::charter_version_id>("charter_version_id"),
        required<&T::charter_version_sha256, sha256_hex>("charter_version_sha256"),
        required<&T::interpretation_id>("interpretation_id"),
        required<&T::interpretation_sha256, sha256_hex>("interpretation_sha256"),
        required<&T::capability_snapshot_sha256, sha256_hex>("capability_snapshot_sha256"),
        required<&T::capability_trust_domain_id>("capability_trust_domain_id"),
        required<&T::capability_issuer_manifest_sha256, sha256_hex>("capability_issuer_manifest_sha256"),
        required_nullable<&T::capability_issuer_recovery_authorization_sha256, sha256_hex>(
            "capability_issuer_recovery_authorization_sha256"),
        required_nullable<&T::capability_status_statement_sha256_at_seal, sha256_hex>(
            "capability_status_statement_sha256_at_seal"),
        required_nullable<&T::capability_status_coordinate_at_seal>("capability_status_coordinate_at_seal"),
        required<&T::control_catalog_sha256, sha256_hex>("control_catalog_sha256"),
        required<&T::drift_recipe_catalog_sha256, sha256_hex>("drift_recipe_catalog_sha256"),
        required<&T::drift_detector_catalog_sha256, sha256_hex>("drift_detector_catalog_sha256"),
        required_nullable<&T::observed_volume_basis_sha256, sha256_hex>("observed_volume_basis_sha256"),
        required<&T::window_conversion_rule_sha256, sha256_hex>("window_conversion_rule_sha256"),
        required<&T::model_catalog_sha256, sha256_hex>("model_catalog_sha256"),
        required_nullable<&T::model_pack_manifest_sha256, sha256_hex>("model_pack_manifest_sha256"),
        required_nullable<&T::entitlement_binding>("entitlement_binding"),
        required<&T::schema_bundle_sha256, sha256_hex>("schema_bundle_sha256"), required<&T::policy_id>("policy_id"),
        required<&T::policy_document_sha256, sha256_hex>("policy_document_sha256"),
        required_nullable<&T::standard_charter_provenance>("standard_charter_provenance"),
        required<&T::resolved_enforcement_plan_sha256, sha256_hex>("resolved_enforcement_plan_sha256"),
        required<&T::activation_approval_policy_sha256, sha256_hex>("activation_approval_policy_sha256"),
        required<&T::activation_approval_policy_head_sha256, sha256_hex>("activation_approval_policy_head_sha256"),
        required<&T::base_compiled_config_hash, sha256_hex>("base_compiled_config_hash"),
        required_nullable<&T::expected_parent_revision_id>("expected_parent_revision_id"),
        required_nullable<&T::expected_parent_config_hash, sha256_hex>("expected_parent_config_hash"),
        required_nullable<&T::expected_parent_raw_config_hash, sha256_hex>("expected_parent_raw_config_hash"),
        required<&T::effective_config_hash, sha256_hex>("effective_config_hash"),
        required<&T::raw_config_hash, sha256_hex>("raw_config_hash"),
        required<&T::enforcement_config_hash, sha256_hex>("enforcement_config_hash"),
        optional<&T::runtime_configuration_sha256, sha256_hex>("runtime_configuration_sha256"),
        required<&T::canonicalizer_version, codec::pinned<"varnel.toml-jcs.v1">>("canonicalizer_version"),
        required<&T::path_registry_version>("path_registry_version"),
        required<&T::path_registry_hash, sha256_hex>("path_registry_hash"),
        required<&T::runtime_dependency_predicate_set_sha256, sha256_hex>("runtime_dependency_predicate_set_sha256"),
        required<&T::runtime_dependency_predicate_set_generator_id>("runtime_dependency_predicate_set_generator_id"),
        required<&T::runtime_dependency_predicate_set_generator_version>(
            "runtime_dependency_predicate_set_generator_version"),
        required<&T::runtime_dependency_predicate_set_generator_content_sha256, sha256_hex>(
            "runtime_dependency_predicate_set_generator_content_sha256"),
        required<&T::config_signer_trust_domain_id>("config_signer_trust_domain_id"),
        required<&T::config_signer_trust_manifest_sha256, sha256_hex>("config_signer_trust_manifest_sha256"),
        required_nullable<&T::trust_transition_sha256, sha256_hex>("trust_transition_sha256"),
        required<&T::compilation_provenance_sha256, sha256_hex>("compilation_provenance_sha256"),
        required<&T::origin>("origin"), required<&T::policy_relation>("policy_relation"),
        required<&T::changes>("changes"), required<&T::reason_code>("reason_code"),
        required<&T::actor_commitment, sha256_hex>("actor_commitment"),
        required<&T::created_at, codec::ts_iso_micros>("created_at"),
        required<&T::signature_policy_sha256, sha256_hex>("signature_policy_sha256"),
        required<&T::signature_set>("signature_set"));
  }
  // Changes are ordered by `rule_id` (equal ids in any order) and unique as whole entries.
  static constexpr auto checks() {
    // The rules find members by written name. For the changes, rule ids "a", "b", "b" are in order
    // and "b", "a" are not; the two "b" entries pass as long as they differ somewhere, for
    // instance in `instance_ordinal`. The limit of 4096 entries is the only bound on the list's
    // size, so an empty list passes. `expected_parent_revision_id` has the same limits as
    // `revision_id`, which lets any valid revision be named as a parent.
    return record_checks<ConfigRevisionV1Unchecked>(
        min_length("revision_id", 4), max_length("revision_id", 128),
        character_class("revision_id", "config_revision_id"), min_length("environment", 1),
        max_length("environment", 128), character_class("environment", "identifier"),
        min_length("charter_version_id", 3), max_length("charter_version_id", 128),
        character_class("charter_version_id", "identifier"), min_length("interpretation_id", 4),
        max_length("interpretation_id", 128), character_class("interpretation_id", "charter_interpretation_id"),
        min_length("capability_trust_domain_id", 1), max_length("capability_trust_domain_id", 128),
        character_class("capability_trust_domain_id", "identifier"), min_length("policy_id", 3),
        max_length("policy_id", 128), character_class("policy_id", "identifier"),
        min_length("expected_parent_revision_id", 4), max_length("expected_parent_revision_id", 128),
        character_class("expected_parent_revision_id", "config_revision_id"), min_length("path_registry_version", 1),
        max_length("path_registry_version", 64), character_class("path_registry_version", "version"),
        min_length("runtime_dependency_predicate_set_generator_id", 1),
        max_length("runtime_dependency_predicate_set_generator_id", 128),
        character_class("runtime_dependency_predicate_set_generator_id", "identifier"),
        min_length("runtime_dependency_predicate_set_generator_version", 1),
        max_length("runtime_dependency_predicate_set_generator_version", 64),
        character_class("runtime_dependency_predicate_set_generator_version", "version"),
        min_length("config_signer_trust_domain_id", 1), max_length("config_signer_trust_domain_id", 128),
        character_class("config_signer_trust_domain_id", "identifier"), max_items("changes", 4096),
        sorted("changes", "rule_id"), unique("changes", "$canonical"),
        same_nullness("expected_parent_revision_id", "expected_parent_config_hash", "expected_parent_raw_config_hash"),
        same_nullness("capability_status_statement_sha256_at_seal", "capability_status_coordinate_at_seal",
                      "entitlement_binding"));
  }
  // Stricter than comparing digests: `signature_set` counts here, so two copies of a revision that
  // carry different signatures are unequal even though their self-hash is the same.
  friend bool operator==(const ConfigRevisionV1Unchecked&, const ConfigRevisionV1Unchecked&) = default;
};

using ConfigRevisionV1 = Checked<ConfigRevisionV1Unchecked>;

// The self-hash: SHA-256 of "varnel.config_revision.v1", a line feed and the canonical JSON of the written
// form without `config_revision_sha256` and `signature_set`.
inline constexpr SelfHashConvention kConfigRevisionV1SelfHash{"varnel.config_revision.v1", "config_revision_sha256",
                                                              "signature_set"};

// The self-hash functions leave the revision untouched and never store a digest in it. Because the
// convention omits `config_revision_sha256`, the result does not depend on what that member holds
// at the time.
Read<json::Value> configrevisionv1_canonical_preimage(const ConfigRevisionV1& revision);
Read<std::string> configrevisionv1_canonical_bytes(const ConfigRevisionV1& revision);
// True when the stored self-hash matches; a mismatch is false, not an error.
Read<bool> configrevisionv1_verify_self_hash(const ConfigRevisionV1& revision);

}  // namespace varnel::schemas
