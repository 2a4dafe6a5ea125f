// The report road of `verify`: the artifact's bytes, then, each after a NUL byte, the context file, the
// trust-anchor manifest, the interim key registry, the manifest pin and the private evidence key. An
// empty part is an input not given; a pin the text stops short of is the manifest's own digest (the pin
// an operator would give), so that a mutated manifest still meets its pin. For every input:
//   - what a finished report can never say: a failed check comes with the outcome "failed" and no
//     success verdict; a failed or incomplete report is never "verified_witnessed"; a report is
//     "verified" only with its signature passed and its proof complete, and only with everything the
//     context asked for established (the deployment identity for a scope, the lineage for a lineage
//     input, a manifest together with its pin, a supplied witness verified wherever it could be); a
//     context that asks for nothing leaves it short of "verified" only for its own signature or proof;
//     finishing it again changes nothing;
//   - the nine preset checks and four preset facts are there, the three checks the verifier never
//     claims keep their preset words, "witness_integrity" exists exactly when a witness was supplied;
//   - "verified_witnessed" needs the deployment identity and the witness passed, a success verdict a
//     passed signature, a "verified" outcome a success verdict;
//   - the report written reads back as the same report, and writes the same form again.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "artifacts/verify_state.h"
#include "core/crypto.h"
#include "fuzz_support.h"
#include "report/report_ext.h"
#include "report/verify_report.h"

using namespace varnel;

namespace {

using receipt_record::report::CheckStatus;
using receipt_record::report::ReportExt;
using receipt_record::report::ReportOutcome;
using receipt_record::report::ReportVerdict;
using receipt_record::report::VerificationContext;
using receipt_record::report::VerificationReportV1;
namespace check = receipt_record::report::check;
namespace fact = receipt_record::report::fact;

std::optional<CheckStatus> status_in(const VerificationReportV1& report, std::string_view name) {
  const auto it = report.checks.find(name);
  if (it == report.checks.end()) return std::nullopt;
  return it->second.status;
}

bool check_is(const VerificationReportV1& report, std::string_view name, CheckStatus status) {
  return status_in(report, name) == status;
}

bool holds_preset(const VerificationReportV1& report, std::string_view name, CheckStatus status,
                  std::string_view reason) {
  const auto it = report.checks.find(name);
  return it != report.checks.end() && it->second.status == status && it->second.reason == reason;
}

bool is_success_verdict(ReportVerdict v) {
  return v == ReportVerdict::VerifiedWitnessed || v == ReportVerdict::VerifiedLocalOnly;
}

bool witness_supplied(const VerificationReportV1& report) {
  const auto supplied = report.facts.find(fact::kWitnessSupplied);
  return supplied != report.facts.end() && supplied->second.is_bool() && supplied->second.as_bool();
}

// The finishing rules' consequences, each a thing a report cannot say, rather than the rules again: a
// copy of the rules would only check the code against itself.
void check_finished(const VerificationReportV1& report, const VerificationContext& context) {
  const bool failed =
      std::ranges::any_of(report.checks, [](const auto& c) { return c.second.status == CheckStatus::Failed; });
  fuzz::require((report.outcome == ReportOutcome::Failed) == failed, "the outcome is failed exactly when a check is");
  if (failed) fuzz::require(!is_success_verdict(report.verify_state), "a failed check leaves no success verdict");
  if (report.outcome != ReportOutcome::Verified) {
    fuzz::require(report.verify_state != ReportVerdict::VerifiedWitnessed,
                  "a failed or incomplete report is never witnessed");
  }

  const bool scope =
      context.key_registry || context.expected_tenant || context.expected_deployment || context.expected_environment;
  const bool manifest = context.trust_anchor_manifest.has_value();
  const bool pin = context.manifest_pin.has_value();
  const bool lineage = context.lineage != nullptr;
  const bool own_proof =
      check_is(report, check::kSignature, CheckStatus::Passed) && report.verify_state != ReportVerdict::IncompleteProof;
  if (report.outcome == ReportOutcome::Verified) {
    fuzz::require(own_proof, "a verified report has its signature passed and its proof complete");
    fuzz::require(manifest == pin, "a manifest without its pin, or a pin without its manifest, is never verified");
    fuzz::require(!scope || check_is(report, check::kDeploymentIdentity, CheckStatus::Passed),
                  "a report asked for a deployment scope is verified only with the deployment identity passed");
    fuzz::require(!lineage || check_is(report, check::kLineage, CheckStatus::Passed),
                  "a report given a lineage input is verified only with the lineage passed");
    fuzz::require(!witness_supplied(report) || !check_is(report, check::kWitness, CheckStatus::Unavailable) ||
                      (!(manifest && pin) && !scope),
                  "a supplied witness left unverified is verified only where no anchors or scope were given");
  }
  if (!failed && !manifest && !pin && !scope && !lineage) {
    fuzz::require((report.outcome == ReportOutcome::Verified) == own_proof,
                  "a context that asks for nothing leaves a report short of verified only for its own proof");
  }
  fuzz::require(ReportExt::finish(report, context) == report, "finishing a finished report changes nothing");
}

void check_shape(const VerificationReportV1& report) {
  for (std::string_view name : {check::kSignature, check::kDeploymentIdentity, check::kWitness, check::kConsistency,
                                check::kLineage, check::kPrivateEvidence}) {
    fuzz::require(status_in(report, name).has_value(), "every preset check is in the report");
  }
  fuzz::require(holds_preset(report, check::kApprovalAuthorization, CheckStatus::NotChecked,
                             receipt_record::report::kApprovalNotEstablished) &&
                    holds_preset(report, check::kNetworkMeasurement, CheckStatus::NotChecked,
                                 receipt_record::report::kNetworkNotEstablished) &&
                    holds_preset(report, check::kSampling, CheckStatus::Unavailable,
                                 receipt_record::report::kSamplingNotVerified),
                "the checks the verifier never claims keep their preset words");
  for (std::string_view name : {fact::kPellanOperator, fact::kSarvekOperator, fact::kLogPosition}) {
    fuzz::require(report.facts.contains(name), "every preset fact is in the report");
  }
  fuzz::require(report.facts.at(std::string(fact::kSarvekOperator)).is_null(), "the Sarvek operator stays null");
  const auto supplied = report.facts.find(fact::kWitnessSupplied);
  fuzz::require(supplied != report.facts.end() && supplied->second.is_bool(), "witness_supplied is a boolean");
  fuzz::require(status_in(report, check::kWitnessIntegrity).has_value() == witness_supplied(report),
                "witness_integrity exists exactly when a witness was supplied");

  const auto kinds = verify_state::unit_variant_names(verify_state::ArtifactKind{});
  fuzz::require(std::ranges::find(kinds, report.artifact_kind) != kinds.end(), "the artifact kind is a kind's name");

  if (report.verify_state == ReportVerdict::VerifiedWitnessed) {
    fuzz::require(check_is(report, check::kDeploymentIdentity, CheckStatus::Passed) &&
                      check_is(report, check::kWitness, CheckStatus::Passed),
                  "witnessed needs the deployment identity and the witness passed");
  }
  if (is_success_verdict(report.verify_state)) {
    fuzz::require(check_is(report, check::kSignature, CheckStatus::Passed), "a success verdict has a passed signature");
  }
  if (report.outcome == ReportOutcome::Verified) {
    fuzz::require(is_success_verdict(report.verify_state), "a verified outcome has a success verdict");
  }
  fuzz::require(report.facts.contains(fact::kDeploymentIdentity) ==
                    check_is(report, check::kDeploymentIdentity, CheckStatus::Passed),
                "the deployment identity fact comes with its check passed");
  if (!report.facts.at(std::string(fact::kLogPosition)).is_null()) {
    fuzz::require(check_is(report, check::kWitness, CheckStatus::Passed), "a log position comes with a passed witness");
  }
}

void check_written(const VerificationReportV1& report) {
  auto form = VerificationReportV1::to_value(report);
  fuzz::require(form.has_value(), "a finished report is written");
  fuzz::require(form->is_object() && form->as_object().size() == 5, "the written report has its five members");
  auto again = VerificationReportV1::read_from_value(*form);
  fuzz::require(again.has_value(), "a written report reads back");
  fuzz::require(*again == report, "a written report reads back as the same report");
  fuzz::require(VerificationReportV1::to_value(*again) == form, "a report read back writes the same form");
}

}  // namespace

VARNEL_FUZZ_ENTRY(verify_report) {
  const auto parts = fuzz::split_inputs<6>(fuzz::text_of(data, size));
  const auto& [artifact, context_file, manifest, registry, pin, evidence_key] = parts;

  receipt_record::report::OwnedVerificationContext owned;
  if (auto text = fuzz::given(context_file)) {
    auto read = receipt_record::report::OwnedVerificationContext::from_json(*text);
    if (!read) return 0;  // the command refuses it before verifying anything
    owned = std::move(*read);
  }
  auto context = owned.as_context();
  if (!context) return 0;
  context->trust_anchor_manifest = fuzz::given(manifest);
  std::string own_pin;
  if (pin) {
    context->manifest_pin = fuzz::given(pin);
  } else if (context->trust_anchor_manifest) {
    own_pin = crypto::sha256_hex(*context->trust_anchor_manifest);
    context->manifest_pin = own_pin;
  }
  context->key_registry = fuzz::given(registry);
  context->private_evidence_key = fuzz::given(evidence_key);

  const VerificationReportV1 report = receipt_record::report::verify_report(*artifact, *context);
  check_finished(report, *context);
  check_shape(report);
  check_written(report);
  return 0;
}
