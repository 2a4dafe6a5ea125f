// The report's preset checks and facts, its JSON form, recording a check, and finishing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/writer.h"
#include "report/report_ext.h"

namespace varnel::receipt_record::report {
namespace {

// The comparison is on exact text, so a change to a reason's wording, a member's order or a null
// fact breaks it. Nine checks are preset, none of them passed: approval_authorization and
// network_measurement are not_checked, the other seven unavailable. The outcome starts as
// incomplete and witness_supplied as false, so a caller that records nothing claims nothing.
TEST(ReportExt, PresetReportWritesItsFixedForm) {
  const auto form = VerificationReportV1::to_value(ReportExt::preset());
  ASSERT_TRUE(form) << form.error();
  EXPECT_EQ(
      json::write_compact(*form),
      R"({"artifact_kind":"unknown","verify_state":"unknown","outcome":"incomplete","checks":{)"
      R"("approval_authorization":{"status":"not_checked","reason":"digest linkage does not establish historical approval authorization"},)"
      R"("consistency":{"status":"unavailable","reason":"supporting input not supplied"},)"
      R"("deployment_identity":{"status":"unavailable","reason":"supporting input not supplied"},)"
      R"("lineage":{"status":"unavailable","reason":"supporting input not supplied"},)"
      R"("network_measurement":{"status":"not_checked","reason":"recorded references do not establish runtime measurements"},)"
      R"("private_evidence":{"status":"unavailable","reason":"supporting input not supplied"},)"
      R"("sampling":{"status":"unavailable","reason":"selection verification requires governing sampling rates and policy secret; structural checks are included in signature verification"},)"
      R"("signature":{"status":"unavailable","reason":"supporting input not supplied"},)"
      R"("witness":{"status":"unavailable","reason":"supporting input not supplied"}},)"
      R"("facts":{"log_position":null,"pellan_operator":null,"sarvek_operator":null,"witness_supplied":false}})");
}

TEST(ReportExt, RecordingANameAgainReplacesItsCheck) {
  VerificationReportV1 report = ReportExt::preset();
  ReportExt::check(report, "witness_integrity", CheckStatus::Unavailable, "first");
  ReportExt::check(report, "witness_integrity", CheckStatus::Passed, "second");
  ReportExt::check(report, check::kSignature, CheckStatus::Failed, "third");
  // Nine preset names plus witness_integrity make ten. The second witness_integrity entry and the
  // signature entry replace what was there and add nothing to the count.
  EXPECT_EQ(report.checks.size(), 10u);
  EXPECT_EQ(report.checks.at("witness_integrity"),
            (schemas::VerificationReportV1_Check{CheckStatus::Passed, "second"}));
  EXPECT_EQ(report.checks.at("signature"), (schemas::VerificationReportV1_Check{CheckStatus::Failed, "third"}));
}

// One finishing case: the report's state before and the context's inputs present.
struct FinishCase {
  std::string name;
  ReportVerdict verdict;
  // A name listed here overrides its passed status, so a case states only what differs.
  std::vector<std::pair<std::string_view, CheckStatus>> checks;  // over a report with every claimable check passed
  bool witness_supplied;
  // An empty string stands for a context with no inputs; the letters' order does not matter.
  std::string context;  // letters: m manifest, p pin, t tenant, r registry, l lineage
  ReportOutcome outcome;
  ReportVerdict finished_verdict;
};

// A failed check gives Failed and turns a verified verdict into InvalidHash, but leaves a verdict
// such as InvalidSignature as it is. An incomplete outcome lowers VerifiedWitnessed to
// VerifiedLocalOnly. An unavailable check counts only when its input was given:
// deployment_identity with "t" is Incomplete, with "mp" it is Verified. An unavailable witness
// needs both a supplied witness and something to verify it with, so "mp" gives Incomplete when one
// was supplied and Verified when not.
TEST(ReportExt, FinishDerivesTheOutcomeAndLowersTheVerdict) {
  using enum CheckStatus;
  using V = ReportVerdict;
  using O = ReportOutcome;
  // The contexts point to this object, so it must outlive the loop. It is empty, yet "all passed"
  // expects Verified with it, so finishing goes by the recorded lineage check and not by the
  // records inside.
  const json::Value lineage = json::Value::object();
  // clang-format off
  const FinishCase cases[] = {
      {"all passed", V::VerifiedWitnessed, {}, true, "mptrl", O::Verified, V::VerifiedWitnessed},
      {"failed check lowers success", V::VerifiedLocalOnly, {{"lineage", Failed}}, false, "", O::Failed, V::InvalidHash},
      {"failed check lowers witnessed", V::VerifiedWitnessed, {{"consistency", Failed}}, false, "", O::Failed,
       V::InvalidHash},
      {"failed check keeps a failure verdict", V::InvalidSignature, {{"signature", Failed}}, false, "", O::Failed,
       V::InvalidSignature},
      {"failed wins over incomplete", V::VerifiedLocalOnly, {{"witness", Failed}, {"deployment_identity", Unavailable}},
       false, "t", O::Failed, V::InvalidHash},
      {"lineage given, not passed", V::VerifiedWitnessed, {{"lineage", Unavailable}}, false, "l", O::Incomplete,
       V::VerifiedLocalOnly},
      {"lineage not given", V::VerifiedWitnessed, {{"lineage", Unavailable}}, false, "", O::Verified,
       V::VerifiedWitnessed},
      {"incomplete proof", V::IncompleteProof, {}, false, "", O::Incomplete, V::IncompleteProof},
      {"signature not passed", V::VerifiedLocalOnly, {{"signature", Unavailable}}, false, "", O::Incomplete,
       V::VerifiedLocalOnly},
      {"manifest without pin", V::VerifiedLocalOnly, {}, false, "m", O::Incomplete, V::VerifiedLocalOnly},
      {"pin without manifest", V::VerifiedLocalOnly, {}, false, "p", O::Incomplete, V::VerifiedLocalOnly},
      {"scope input, identity not passed", V::VerifiedLocalOnly, {{"deployment_identity", Unavailable}}, false, "t",
       O::Incomplete, V::VerifiedLocalOnly},
      {"registry alone is a scope input", V::VerifiedLocalOnly, {{"deployment_identity", Unavailable}}, false, "r",
       O::Incomplete, V::VerifiedLocalOnly},
      {"identity not passed, no scope input", V::VerifiedLocalOnly, {{"deployment_identity", Unavailable}}, false, "mp",
       O::Verified, V::VerifiedLocalOnly},
      {"unverified witness, nothing to verify it with", V::VerifiedLocalOnly, {{"witness", Unavailable}}, true, "",
       O::Verified, V::VerifiedLocalOnly},
      {"unverified witness, manifest and pin", V::VerifiedLocalOnly, {{"witness", Unavailable}}, true, "mp",
       O::Incomplete, V::VerifiedLocalOnly},
      {"unverified witness, scope input", V::VerifiedLocalOnly, {{"witness", Unavailable}}, true, "t", O::Incomplete,
       V::VerifiedLocalOnly},
      {"no witness supplied", V::VerifiedLocalOnly, {{"witness", Unavailable}}, false, "mp", O::Verified,
       V::VerifiedLocalOnly},
      {"witness not present", V::VerifiedLocalOnly, {{"witness", NotPresent}}, false, "mptr", O::Verified,
       V::VerifiedLocalOnly},
  };
  // clang-format on
  for (const FinishCase& c : cases) {
    VerificationReportV1 report = ReportExt::preset();
    // The three other preset checks, approval_authorization, network_measurement and sampling,
    // keep their preset status. The "all passed" case still expects Verified, which shows that
    // they do not hold the outcome back.
    for (std::string_view name : {check::kSignature, check::kDeploymentIdentity, check::kWitness, check::kConsistency,
                                  check::kLineage, check::kPrivateEvidence}) {
      ReportExt::check(report, name, Passed, "ok");
    }
    // This must follow the loop above, since recording a name again replaces its check; the other
    // way round, Passed would overwrite the case's status.
    for (const auto& [name, status] : c.checks) ReportExt::check(report, name, status, "set");
    report.verify_state = c.verdict;
    report.facts["witness_supplied"] = json::Value::boolean(c.witness_supplied);
    // Inputs not named by a letter stay as the context's defaults, which the cases treat as not
    // given. The values set below are placeholders whose presence is what matters.
    VerificationContext context;
    if (c.context.contains('m')) context.trust_anchor_manifest = "{}";
    if (c.context.contains('p')) context.manifest_pin = "pin";
    if (c.context.contains('t')) context.expected_tenant = "tenant";
    if (c.context.contains('r')) context.key_registry = "{}";
    if (c.context.contains('l')) context.lineage = &lineage;
    // The copy is taken before the report is moved into finish, because the moved-from object can
    // no longer be compared.
    const VerificationReportV1 before = report;

    const VerificationReportV1 finished = ReportExt::finish(std::move(report), context);
    EXPECT_EQ(finished.outcome, c.outcome) << c.name;
    EXPECT_EQ(finished.verify_state, c.finished_verdict) << c.name;
    // Only the outcome and the verdict may change. Even when a verdict is lowered, the recorded
    // checks and facts must come back as they went in, so a reader can still see what led to the
    // result.
    EXPECT_EQ(finished.checks, before.checks) << c.name;
    EXPECT_EQ(finished.facts, before.facts) << c.name;
  }
}

}  // namespace
}  // namespace varnel::receipt_record::report
