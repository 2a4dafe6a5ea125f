/*
 * Describes three records whose members are held as text: plain identifiers on one side, SHA-256
 * digests on the other. describe() gives each digest a hex codec, and checks() bounds the length
 * and characters of each identifier, so between them the two functions cover the whole struct. A
 * rule looks at one member at a time; none relates two members or two records. The aliases without
 * the Unchecked suffix wrap the structs in Checked, which is the form the shared record list
 * names.
 */
#pragma once
// Three parts of an activation candidate: for whom the activation is made (`target`), which configuration
// revision it applies with its raw and effective hashes (`configuration`), and the policy that governs it
// (`policy`). The readiness seal and the lineage check compare several of these texts with the pointer and
// the config revision; nothing here decodes a digest.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The three identifiers are separate members, not one joined path, so a target is the same as
// another only when organization, system, environment and fingerprint agree.
struct ActivationCandidateV1_ActivationCandidateTargetUnchecked {
  std::string organization_id;
  std::string system_id;
  std::string environment_id;
  std::string target_fingerprint_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateTargetUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateTargetUnchecked;
    return record("ActivationCandidateV1__ActivationCandidateTargetUnchecked",
                  required<&T::organization_id>("organization_id"), required<&T::system_id>("system_id"),
                  required<&T::environment_id>("environment_id"),
                  required<&T::target_fingerprint_sha256, codec::sha256_hex>("target_fingerprint_sha256"));
  }
  static constexpr auto checks() {
    // The minimum here is 1, not the 3 asked of revision_id and policy_id below: a one-character
    // system_id meets its length rule, while a one-character policy_id doesn't. The upper limit of
    // 128 is shared.
    return record_checks<ActivationCandidateV1_ActivationCandidateTargetUnchecked>(
        min_length("organization_id", 1), max_length("organization_id", 128),
        character_class("organization_id", "identifier"), min_length("system_id", 1), max_length("system_id", 128),
        character_class("system_id", "identifier"), min_length("environment_id", 1), max_length("environment_id", 128),
        character_class("environment_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateTargetUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateTargetUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateTarget =
    Checked<ActivationCandidateV1_ActivationCandidateTargetUnchecked>;

// Names a revision by identifier and digest, and also names the trust domain of the config signer
// with a digest of its manifest. These six members are required, so a configuration without signer
// trust details can't be described by this record.
struct ActivationCandidateV1_ActivationCandidateConfigurationUnchecked {
  std::string revision_id;
  std::string config_revision_sha256;
  // No rule ties this hash to the effective one below. Equal and different values both pass this
  // record's checks, so a reader must not infer from a valid record that the two agree.
  std::string raw_config_hash;
  std::string effective_config_hash;
  std::string config_signer_trust_domain_id;
  std::string config_signer_trust_manifest_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateConfigurationUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateConfigurationUnchecked;
    using codec::sha256_hex;
    // Four members go through the hex codec and two are plain text. The plain ones, revision_id
    // and config_signer_trust_domain_id, are exactly those that checks() must bound; a further
    // plain member would need rules there as well.
    return record("ActivationCandidateV1__ActivationCandidateConfigurationUnchecked",
                  required<&T::revision_id>("revision_id"),
                  required<&T::config_revision_sha256, sha256_hex>("config_revision_sha256"),
                  required<&T::raw_config_hash, sha256_hex>("raw_config_hash"),
                  required<&T::effective_config_hash, sha256_hex>("effective_config_hash"),
                  required<&T::config_signer_trust_domain_id>("config_signer_trust_domain_id"),
                  required<&T::config_signer_trust_manifest_sha256, sha256_hex>("config_signer_trust_manifest_sha256"));
  }
  static constexpr auto checks() {
    // The two identifiers have different minimum lengths: a two-character text is too short for
    // revision_id but long enough for config_signer_trust_domain_id.
    return record_checks<ActivationCandidateV1_ActivationCandidateConfigurationUnchecked>(
        min_length("revision_id", 3), max_length("revision_id", 128), character_class("revision_id", "identifier"),
        min_length("config_signer_trust_domain_id", 1), max_length("config_signer_trust_domain_id", 128),
        character_class("config_signer_trust_domain_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateConfigurationUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateConfigurationUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateConfiguration =
    Checked<ActivationCandidateV1_ActivationCandidateConfigurationUnchecked>;

struct ActivationCandidateV1_ActivationCandidatePolicyUnchecked {
  std::string policy_id;
  std::string policy_document_sha256;
  // Separate from the policy document's digest and required beside it, so replacing the signature
  // policy changes this record even when policy_id and the document digest stay the same.
  std::string signature_policy_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidatePolicyUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidatePolicyUnchecked;
    return record("ActivationCandidateV1__ActivationCandidatePolicyUnchecked", required<&T::policy_id>("policy_id"),
                  required<&T::policy_document_sha256, codec::sha256_hex>("policy_document_sha256"),
                  required<&T::signature_policy_sha256, codec::sha256_hex>("signature_policy_sha256"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationCandidateV1_ActivationCandidatePolicyUnchecked>(
        min_length("policy_id", 3), max_length("policy_id", 128), character_class("policy_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidatePolicyUnchecked&,
                         const ActivationCandidateV1_ActivationCandidatePolicyUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidatePolicy =
    Checked<ActivationCandidateV1_ActivationCandidatePolicyUnchecked>;

}  // namespace varnel::schemas
