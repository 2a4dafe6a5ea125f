#pragma once
// The refusals of the readiness checks: one code from a fixed list and a detail for diagnostics. Both the
// positions and the spellings of the codes are interface (the command line prints a code's name), so the
// names stand in one table in the codes' order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::outcome {

// Most of these codes belong to readiness checks made elsewhere; this program raises only
// ConfigHashMismatch, ConfigPointerMismatch and ConfigCandidateUnreadable. Every one keeps its position.
enum class RefusalCode : std::uint8_t {
  CatalogNotEligible,
  TargetMismatch,
  SubjectHashIncomplete,
  SubjectBindingMismatch,
  ReportPhaseMismatch,
  ReportSelfHashMismatch,
  ReportResultContradictsDependencies,
  EvaluatorUnknown,
  EvaluatorVersionMismatch,
  EvaluatorBuildMismatch,
  EvaluatorWithdrawn,
  DependencyMissing,
  DependencyBlocked,
  DependencyIncompatible,
  DependencyUnknown,
  DependencyObservationKindMismatch,
  DependencyObservationMismatch,
  ModelUnavailable,
  ModelPackageUnavailable,
  SecretReferenceUnresolvable,
  TelemetryMissing,
  ReportStale,
  ReportNotYetValid,
  DependencyStale,
  AdmissionClosedAfterRestart,
  PredicateSetMismatch,
  PredicateGeneratorMismatch,
  PlanMismatch,
  BundleMismatch,
  LeaseMissing,
  LeaseExpired,
  LeaseGenerationMismatch,
  LeasePredicateVersionMismatch,
  LeaseStateNotAvailable,
  TransitionSequenceRegressed,
  TransitionAlreadyRecorded,
  ConfigHashMismatch,
  ConfigRevisionMissing,
  ConfigPointerMismatch,
  ConfigPathUnclassified,
  ConfigPathRuntimeOwned,
  ConfigPathPolicyLocked,
  ConfigValueInvalid,
  ConfigIndependentTrustInvalid,
  ConfigMixedAuthority,
  ConfigInterpretationUnchanged,
  ConfigCandidateUnreadable,
};

inline constexpr std::array<std::string_view, 47> kRefusalCodeNames = {
    "catalog_not_eligible",
    "target_mismatch",
    "subject_hash_incomplete",
    "subject_binding_mismatch",
    "report_phase_mismatch",
    "report_self_hash_mismatch",
    "report_result_contradicts_dependencies",
    "evaluator_unknown",
    "evaluator_version_mismatch",
    "evaluator_build_mismatch",
    "evaluator_withdrawn",
    "dependency_missing",
    "dependency_blocked",
    "dependency_incompatible",
    "dependency_unknown",
    "dependency_observation_kind_mismatch",
    "dependency_observation_mismatch",
    "model_unavailable",
    "model_package_unavailable",
    "secret_reference_unresolvable",
    "telemetry_missing",
    "report_stale",
    "report_not_yet_valid",
    "dependency_stale",
    "admission_closed_after_restart",
    "predicate_set_mismatch",
    "predicate_generator_mismatch",
    "plan_mismatch",
    "bundle_mismatch",
    "lease_missing",
    "lease_expired",
    "lease_generation_mismatch",
    "lease_predicate_version_mismatch",
    "lease_state_not_available",
    "transition_sequence_regressed",
    "transition_already_recorded",
    "config_hash_mismatch",
    "config_revision_missing",
    "config_pointer_mismatch",
    "config_path_unclassified",
    "config_path_runtime_owned",
    "config_path_policy_locked",
    "config_value_invalid",
    "config_independent_trust_invalid",
    "config_mixed_authority",
    "config_interpretation_unchanged",
    "config_candidate_unreadable",
};
static_assert(static_cast<std::size_t>(RefusalCode::ConfigCandidateUnreadable) + 1 == kRefusalCodeNames.size(),
              "one name per code");

constexpr std::string_view name(RefusalCode code) noexcept { return kRefusalCodeNames[static_cast<std::size_t>(code)]; }

// A readiness refusal. The detail names what failed (a member name, or the configuration file's name);
// it is for diagnostics only and is never printed. The checks here only ever give a fixed name, so it is
// a view of text with static storage.
struct Refusal {
  RefusalCode code;
  std::string_view detail;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

}  // namespace varnel::outcome
