// The report builder on the roads the command-line tests do not take: a receipt record whose receipt
// part fails while its attestation verifies, a record without a witness, private evidence with and
// without its key, and a minted witness's facts before anything verifies it.

#include "report/verify_report.h"

#include <gtest/gtest.h>

#include <string>

#include "artifacts/verify_state.h"
#include "platform/json/writer.h"
#include "report/witnessed_record.h"

namespace varnel::receipt_record::report {
namespace {

using namespace report_test;

VerificationReportV1 report_of(const json::Value& artifact, const VerificationContext& context = {}) {
  // verify_report takes text, so a tree edited by a test is written out first and read again by
  // the builder. With the default context no supporting input is supplied.
  return verify_report(json::write_compact(artifact), context);
}

std::string check_of(const VerificationReportV1& report, std::string_view name) {
  const auto it = report.checks.find(name);
  if (it == report.checks.end()) return "<none>";
  return std::string(schemas::wire_name(it->second.status)) + ": " + it->second.reason;
}

std::string fact_of(const VerificationReportV1& report, std::string_view name) {
  const auto it = report.facts.find(name);
  return it == report.facts.end() ? "<none>" : json::write_compact(it->second);
}

TEST(VerifyReport, ReceiptPartFailsWhileItsAttestationVerifies) {
  json::Value record = fixture_file("attestation_v3", "ReceiptRecordV3");
  // The edit is made in place, inside `record`. Sixty-four `a` characters still have the form of a
  // lowercase hex SHA-256 digest.
  record.find("sarvek")->set("attestation_hash", json::Value::string(std::string(64, 'a')));
  // The verifier run directly supplies the expected verdict. The two asserts hold the premise of
  // the test: the state must be a real failure, neither a success nor merely an incomplete proof,
  // before the report is expected to say Failed.
  const auto first = verify_state::verify_artifact(record, nullptr);
  ASSERT_FALSE(verify_state::is_success(first.second));
  ASSERT_NE(first.second, verify_state::VerifyState::IncompleteProof);

  const VerificationReportV1 report = report_of(record);
  EXPECT_EQ(report.artifact_kind, "receipt_record_v3");
  // The report and the verifier have separate enums, so the verdicts are compared by their names.
  EXPECT_EQ(schemas::wire_name(report.verify_state), verify_state::name(first.second));
  EXPECT_EQ(report.outcome, ReportOutcome::Failed);
  EXPECT_EQ(check_of(report, "signature"), "passed: inner signed artifact and content verified");
  EXPECT_EQ(check_of(report, "witness"),
            "failed: receipt packet shape, witness or exact subject binding did not verify");
  // An early end: the preset facts only.
  EXPECT_EQ(report.facts.size(), 4u);
}

TEST(VerifyReport, RecordWithoutAWitnessIsSignedByThePellanOnly) {
  json::Value record = fixture_file("attestation_v3", "ReceiptRecordV3");
  // The member is set to null, not removed. The report then has a `witness` entry saying why there
  // is none, but no `witness_integrity` entry and no public key fact.
  record.set("sarvek", json::Value());
  const VerificationReportV1 report = report_of(record);
  EXPECT_EQ(check_of(report, "witness"), "not_present: signed by the Pellan only");
  EXPECT_EQ(fact_of(report, "witness_supplied"), "false");
  EXPECT_EQ(fact_of(report, "witness_public_key"), "<none>");
  EXPECT_EQ(check_of(report, "witness_integrity"), "<none>");
}

TEST(VerifyReport, PrivateEvidenceWithItsKey) {
  const json::Value record = fixture_file("attestation_v3", "ReceiptRecordV3");
  const std::string key =
      std::string(crypto::as_chars(crypto::sha256_digest("varnel-verify fixture: evidence commitment key")));
  // This key is 32 bytes long, the same as the SHA-256 digest above, so the failure below comes
  // from the key's value and not from its length.
  const std::string other(32, 'k');
  VerificationContext context;
  context.private_evidence_key = key;
  EXPECT_EQ(check_of(report_of(record, context), "private_evidence"), "passed: private evidence commitment verified");
  context.private_evidence_key = other;
  const VerificationReportV1 failed = report_of(record, context);
  EXPECT_EQ(check_of(failed, "private_evidence"), "failed: private evidence commitment failed");
  EXPECT_EQ(failed.outcome, ReportOutcome::Failed);
  // One failed commitment decides the whole report, although the same record passes that check
  // with the right key.
  EXPECT_EQ(failed.verify_state, ReportVerdict::InvalidHash);
}

TEST(VerifyReport, MintedWitnessFactsBeforeItIsVerified) {
  // No context is given, so nothing vouches for the witness: its check is unavailable while the
  // integrity of its proofs still passes. The unavailable check does not lower the outcome, which
  // stays Verified.
  const VerificationReportV1 report = report_of(minted_record());
  EXPECT_EQ(check_of(report, "witness"), "unavailable: supporting input not supplied");
  EXPECT_EQ(check_of(report, "witness_integrity"), "passed: included proof integrity does not establish anchor trust");
  for (std::string_view f : {"witness_inclusion_checked", "witness_sth_checked", "consistency_checked"}) {
    EXPECT_EQ(fact_of(report, f), "true") << f;
  }
  EXPECT_EQ(fact_of(report, "log_position"), "null");
  EXPECT_EQ(report.outcome, ReportOutcome::Verified);
}

}  // namespace
}  // namespace varnel::receipt_record::report
