#pragma once
// Filling and closing a verification report: the named checks and facts every report starts with,
// recording one check, and finishing against the verification context (the outcome, and the verdict
// lowered where a check failed or the proof is incomplete).

#include <string_view>

#include "report/verification_context.h"
#include "schemas/verification_report/verification_report_v1.h"

namespace varnel::receipt_record::report {

using schemas::CheckStatus;
using schemas::ReportOutcome;
using schemas::ReportVerdict;
using schemas::VerificationReportV1;

// Check names.
namespace check {
inline constexpr std::string_view kSignature = "signature";
inline constexpr std::string_view kDeploymentIdentity = "deployment_identity";
inline constexpr std::string_view kWitness = "witness";
inline constexpr std::string_view kConsistency = "consistency";
inline constexpr std::string_view kLineage = "lineage";
inline constexpr std::string_view kPrivateEvidence = "private_evidence";
inline constexpr std::string_view kApprovalAuthorization = "approval_authorization";
inline constexpr std::string_view kNetworkMeasurement = "network_measurement";
inline constexpr std::string_view kSampling = "sampling";
inline constexpr std::string_view kWitnessIntegrity = "witness_integrity";
}  // namespace check

// Fact names.
namespace fact {
inline constexpr std::string_view kPellanOperator = "pellan_operator";
inline constexpr std::string_view kSarvekOperator = "sarvek_operator";
inline constexpr std::string_view kLogPosition = "log_position";
inline constexpr std::string_view kWitnessSupplied = "witness_supplied";
inline constexpr std::string_view kAttestationHash = "attestation_hash";
inline constexpr std::string_view kTovrinPublicKey = "tovrin_public_key";
inline constexpr std::string_view kSampling = "sampling";
inline constexpr std::string_view kNetworkReference = "network_reference";
inline constexpr std::string_view kWitnessPublicKey = "witness_public_key";
inline constexpr std::string_view kWitnessInclusionChecked = "witness_inclusion_checked";
inline constexpr std::string_view kWitnessSthChecked = "witness_sth_checked";
inline constexpr std::string_view kConsistencyChecked = "consistency_checked";
inline constexpr std::string_view kDeploymentIdentity = "deployment_identity";
}  // namespace fact

inline constexpr std::string_view kNotSupplied = "supporting input not supplied";
inline constexpr std::string_view kApprovalNotEstablished =
    "digest linkage does not establish historical approval authorization";
inline constexpr std::string_view kNetworkNotEstablished = "recorded references do not establish runtime measurements";
inline constexpr std::string_view kSamplingNotVerified =
    "selection verification requires governing sampling rates and policy secret; structural checks are included in "
    "signature verification";

struct ReportExt {
  // A report of kind "unknown", verdict "unknown", outcome "incomplete", with the nine preset checks
  // and the four preset facts.
  static VerificationReportV1 preset();

  // Records the check, replacing one of the same name.
  static void check(VerificationReportV1& report, std::string_view name, CheckStatus status, std::string_view reason);

  // Whether the check is recorded as passed (a check the builder never preset counts as not passed).
  static bool passed(const VerificationReportV1& report, std::string_view name);

  // The outcome, and the verdict lowered: a failed check turns a success verdict into "invalid_hash";
  // an incomplete proof turns "verified_witnessed" into "verified_local_only".
  static VerificationReportV1 finish(VerificationReportV1 report, const VerificationContext& context);
};

}  // namespace varnel::receipt_record::report
