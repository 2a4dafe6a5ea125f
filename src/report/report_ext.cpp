/*
 * Builds the report every verification starts from and settles its final outcome. The preset
 * records a status for the standard checks before any work is done, so a step that never runs
 * still shows as unavailable or not checked. Later steps overwrite entries by name, and finish
 * then reads the recorded checks, one fact and the context to derive the outcome and lower the
 * verdict.
 */
#include "report/report_ext.h"

#include <algorithm>
#include <string>

namespace varnel::receipt_record::report {

VerificationReportV1 ReportExt::preset() {
  VerificationReportV1 report;
  for (std::string_view name : {fact::kPellanOperator, fact::kSarvekOperator, fact::kLogPosition}) {
    report.facts.insert_or_assign(std::string(name), json::Value());
  }
  // Unlike the null facts above, this one starts as a boolean, because finish reads it as one even
  // when verification ended early.
  report.facts.insert_or_assign(std::string(fact::kWitnessSupplied), json::Value::boolean(false));
  for (std::string_view name : {check::kSignature, check::kDeploymentIdentity, check::kWitness, check::kConsistency,
                                check::kLineage, check::kPrivateEvidence}) {
    check(report, name, CheckStatus::Unavailable, kNotSupplied);
  }
  check(report, check::kApprovalAuthorization, CheckStatus::NotChecked, kApprovalNotEstablished);
  check(report, check::kNetworkMeasurement, CheckStatus::NotChecked, kNetworkNotEstablished);
  check(report, check::kSampling, CheckStatus::Unavailable, kSamplingNotVerified);
  return report;
}

void ReportExt::check(VerificationReportV1& report, std::string_view name, CheckStatus status,
                      std::string_view reason) {
  report.checks.insert_or_assign(std::string(name), schemas::VerificationReportV1_Check{status, std::string(reason)});
}

bool ReportExt::passed(const VerificationReportV1& report, std::string_view name) {
  const auto it = report.checks.find(name);
  return it != report.checks.end() && it->second.status == CheckStatus::Passed;
}

namespace {

bool has_status(const VerificationReportV1& report, std::string_view name, CheckStatus status) {
  const auto it = report.checks.find(name);
  return it != report.checks.end() && it->second.status == status;
}

// An absent fact or one that is not a boolean counts as no witness.
bool witness_supplied(const VerificationReportV1& report) {
  const auto it = report.facts.find(fact::kWitnessSupplied);
  return it != report.facts.end() && it->second.is_bool() && it->second.as_bool();
}

}  // namespace

VerificationReportV1 ReportExt::finish(VerificationReportV1 report, const VerificationContext& context) {
  // One failed check of any name is enough, including checks that were never preset.
  const bool failed =
      std::ranges::any_of(report.checks, [](const auto& c) { return c.second.status == CheckStatus::Failed; });
  const bool manifest_and_pin = context.trust_anchor_manifest && context.manifest_pin;
  const bool manifest_or_pin = context.trust_anchor_manifest || context.manifest_pin;
  const bool scope = context.has_scope_input();
  // Each clause asks only for what the caller or the artifact brought in. A manifest without its
  // pin, or a pin without its manifest, is incomplete, while neither is acceptable. An unavailable
  // witness counts only when the caller gave anchors or scope to judge it by.
  const bool incomplete =
      report.verify_state == ReportVerdict::IncompleteProof || !ReportExt::passed(report, check::kSignature) ||
      (scope && !ReportExt::passed(report, check::kDeploymentIdentity)) || (manifest_or_pin && !manifest_and_pin) ||
      (witness_supplied(report) && has_status(report, check::kWitness, CheckStatus::Unavailable) &&
       (manifest_and_pin || scope)) ||
      (context.lineage != nullptr && !ReportExt::passed(report, check::kLineage));

  // Only success verdicts are replaced, so a more specific one such as InvalidTrustAnchor
  // survives. A failed lineage check on a VerifiedWitnessed report gives InvalidHash, which the
  // next step then leaves alone.
  if (failed && (report.verify_state == ReportVerdict::VerifiedWitnessed ||
                 report.verify_state == ReportVerdict::VerifiedLocalOnly)) {
    report.verify_state = ReportVerdict::InvalidHash;
  }
  if (incomplete && report.verify_state == ReportVerdict::VerifiedWitnessed) {
    report.verify_state = ReportVerdict::VerifiedLocalOnly;
  }
  // Failure outranks incompleteness when both hold.
  report.outcome = failed ? ReportOutcome::Failed : incomplete ? ReportOutcome::Incomplete : ReportOutcome::Verified;
  return report;
}

}  // namespace varnel::receipt_record::report
