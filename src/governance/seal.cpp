// The readiness seal: the bundle's self-hash, the active-revision pointer against the bundle member by member,
// and the configuration body's recomputed hashes against the sealed ones.

#include "governance/seal.h"

#include "governance/config_identity.h"

namespace varnel::seal {
namespace {

using outcome::RefusalCode;

std::unexpected<outcome::Refusal> refuse(RefusalCode code, std::string_view detail) {
  return std::unexpected(outcome::Refusal{code, detail});
}

// A member of the pointer, by name, and the bundle's text it must equal.
struct SameText {
  std::string_view name;
  const std::string& pointer;
  const std::string& bundle;
};

}  // namespace

std::expected<SealedIdentity, outcome::Refusal> verify_seal(std::string_view config_bytes,
                                                            const schemas::ActiveConfigRevisionV1& pointer,
                                                            const schemas::ActivationBundleV1& bundle) {
  // A hash that cannot be recomputed is no better than a wrong one.
  if (schemas::Read<bool> valid = schemas::activationbundlev1_verify_self_hash(bundle); !valid || !*valid) {
    return refuse(RefusalCode::ConfigPointerMismatch, "activation_bundle_sha256");
  }

  const schemas::ActiveConfigRevisionV1Unchecked& p = *pointer;
  const schemas::ActivationCandidateV1Unchecked& candidate = *bundle.candidate;
  const schemas::ActivationCandidateV1_ActivationCandidateConfigurationUnchecked& sealed = *candidate.configuration;
  // The order decides which mismatch a pair that differs in several members reports.
  const SameText members[] = {
      {"activation_bundle_sha256", p.activation_bundle_sha256, bundle.activation_bundle_sha256},
      {"activation_candidate_sha256", p.activation_candidate_sha256, candidate.activation_candidate_sha256},
      {"revision_id", p.revision_id, sealed.revision_id},
      {"config_revision_sha256", p.config_revision_sha256, sealed.config_revision_sha256},
      {"effective_config_hash", p.effective_config_hash, sealed.effective_config_hash},
      {"raw_config_hash", p.raw_config_hash, sealed.raw_config_hash},
      {"runtime_dependency_predicate_set_sha256", p.runtime_dependency_predicate_set_sha256,
       candidate.runtime_dependencies.predicate_set_sha256},
      {"resolved_enforcement_plan_sha256", p.resolved_enforcement_plan_sha256,
       candidate.enforcement_plan->resolved_enforcement_plan_sha256},
      {"policy_document_sha256", p.policy_document_sha256, candidate.policy->policy_document_sha256},
      {"interpretation_sha256", p.interpretation_sha256, candidate.interpretation->interpretation_sha256},
      {"charter_version_sha256", p.charter_version_sha256, candidate.charter->charter_version_sha256},
      {"config_signer_trust_domain_id", p.config_signer_trust_domain_id, sealed.config_signer_trust_domain_id},
      {"config_signer_trust_manifest_sha256", p.config_signer_trust_manifest_sha256,
       sealed.config_signer_trust_manifest_sha256},
  };
  for (const SameText& m : members) {
    if (m.pointer != m.bundle) return refuse(RefusalCode::ConfigPointerMismatch, m.name);
  }

  // The declared [lineage] config_version is not consulted: the body is compared with the seal only.
  auto identity = config_identity::canonical_config_identity(config_bytes);
  if (!identity) return refuse(RefusalCode::ConfigCandidateUnreadable, kConfigFileName);
  if (identity->canonical_sha256 != sealed.effective_config_hash) {
    return refuse(RefusalCode::ConfigHashMismatch, "effective_config_hash");
  }
  if (identity->raw_sha256 != sealed.raw_config_hash) return refuse(RefusalCode::ConfigHashMismatch, "raw_config_hash");

  return SealedIdentity{sealed.revision_id, sealed.config_revision_sha256, std::move(identity->canonical_sha256),
                        std::move(identity->raw_sha256), bundle.activation_bundle_sha256};
}

}  // namespace varnel::seal
