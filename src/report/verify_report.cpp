/*
 * Verifies the bytes of a v3 attestation, or of a receipt record around one, and reports each
 * check with an overall verdict. The artifact is parsed, gated by schema version and verified once
 * without trust anchors. Only when the signature holds do the expected hash, deployment identity,
 * witness, evidence and lineage follow. The deployment step yields the anchors that the witness
 * step needs, so it runs first. State gathers in one Run, and every exit goes through its finish,
 * which settles the outcome.
 */
#include "report/verify_report.h"

#include <algorithm>
#include <optional>
#include <string>

#include "artifacts/receipt_record.h"
#include "artifacts/verify_state.h"
#include "attestation/attestation_v3.h"
#include "report/deployment_identity.h"
#include "report/lineage.h"
#include "report/parse_artifact.h"
#include "schemas/attestation_v3/receipt_record_v3.h"

namespace varnel::receipt_record::report {
namespace {

using verify_state::VerifyState;

// The two lists of names are compared in order, so adding, renaming or moving a verdict on one
// side alone stops the build.
static_assert(std::ranges::equal(verify_state::unit_variant_names(VerifyState{}),
                                 schemas::unit_variant_names(ReportVerdict{})),
              "the report's verdicts are artifact verification's, word for word and in order");

// The cast carries the numeric value over and is right only while the assertion above holds.
ReportVerdict verdict_of(VerifyState state) { return static_cast<ReportVerdict>(state); }

constexpr std::string_view kSchemaVersionV3 = "3.0.0";
constexpr std::string_view kMintSchema = "varnel.receipt_mint_result.v2";

// A member of an object; null for a missing member or a value that is not an object.
const json::Value& member_or_null(const json::Value& v, std::string_view name) {
  // One static null gives the returned reference a lasting target, so lookups can be nested: if
  // "receipt" is missing, asking it for "public_key" gives null again.
  static const json::Value kNull;
  const json::Value* m = v.find(name);
  return m != nullptr ? *m : kNull;
}

// The signed attestation as its checked record writes it, every part an object; null when it does not
// read. What the report inspects member by member comes from here, so that a part written as an array
// of its members is judged as the same part written as an object.
json::Value checked_form(const json::Value& attestation) {
  auto record = schemas::AttestationV3::read_from_value(attestation);
  if (!record) return json::Value();
  auto form = schemas::AttestationV3::to_value(*record);
  return form ? std::move(*form) : json::Value();
}

void set_fact(VerificationReportV1& report, std::string_view name, json::Value value) {
  report.facts.insert_or_assign(std::string(name), std::move(value));
}

// The builder's state across its steps.
struct Run {
  // Held by reference, so the context must outlive the run.
  const VerificationContext& context;
  VerificationReportV1 report = ReportExt::preset();

  void check(std::string_view name, CheckStatus status, std::string_view reason) {
    ReportExt::check(report, name, status, reason);
  }
  // Moves the report out, so nothing may use the run afterwards; callers return the result at
  // once.
  VerificationReportV1 finish() { return ReportExt::finish(std::move(report), context); }
};

// Everything after a passed signature: the facts about a supplied witness, the witness itself against
// the accepted anchors, consistency and private evidence (receipt records only), a lone attestation's
// witness marked absent, and the lineage.
void after_signature(Run& run, const json::Value& artifact, const json::Value& signed_artifact,
                     const json::Value& checked_attestation, bool first_succeeded,
                     const std::optional<std::string>& verified_hash,
                     const std::optional<trust_anchor::TrustAnchorSet>& anchors) {
  const bool has_attestation = artifact.find("attestation") != nullptr;
  const json::Value& sarvek = member_or_null(artifact, "sarvek");
  // A "sarvek" member written as JSON null counts as no witness, the same as a missing one.
  const json::Value* witness = sarvek.is_null() ? nullptr : &sarvek;
  // The witness comes in two layouts, told apart by its schema text; they keep the public key and
  // the log position in different places.
  const bool mint = witness != nullptr && is_text(member_or_null(*witness, "schema"), kMintSchema);

  set_fact(run.report, fact::kWitnessSupplied, json::Value::boolean(witness != nullptr));
  if (witness != nullptr) {
    const json::Value& proofs = member_or_null(*witness, "transparency_proofs");
    set_fact(run.report, fact::kWitnessPublicKey,
             mint ? member_or_null(member_or_null(*witness, "receipt"), "public_key")
                  : member_or_null(*witness, "public_key"));
    // These facts rest on the first verification, which ran without anchors. When that pass ended
    // as an incomplete proof they are false, even if the proofs are present in the artifact.
    set_fact(run.report, fact::kWitnessInclusionChecked,
             json::Value::boolean(first_succeeded && (mint || !proofs.is_null())));
    set_fact(run.report, fact::kWitnessSthChecked,
             json::Value::boolean(first_succeeded && (mint || !member_or_null(proofs, "sth_curr").is_null())));
    set_fact(run.report, fact::kConsistencyChecked,
             json::Value::boolean(first_succeeded && !member_or_null(artifact, "consistency").is_null()));
    // Covers the proofs only as the anchorless pass saw them; whether the witness is accepted
    // under the anchors is the separate witness check below.
    const bool integrity = first_succeeded && (mint || !proofs.is_null());
    run.check(check::kWitnessIntegrity, integrity ? CheckStatus::Passed : CheckStatus::Unavailable, kProofIntegrity);
  }

  // After the format gate, an artifact with `attestation` is a receipt record.
  if (has_attestation) {
    // A witness without anchors matches neither branch, so its check keeps the Unavailable status
    // it already has.
    if (witness == nullptr) {
      run.check(check::kWitness, CheckStatus::NotPresent, kPellanOnly);
    } else if (anchors) {
      // The caller's expected tenant takes precedence; the tenant named in the signed attestation
      // is used only when the caller gave none.
      std::optional<std::string> tenant;
      if (run.context.expected_tenant)
        tenant = std::string(*run.context.expected_tenant);
      else
        tenant = signed_tenant(signed_artifact);
      auto receipt = receipt_record::witness(*witness, tenant, &*anchors);
      // Only a bare incomplete-proof error means the proof is missing; the same message with
      // causes attached is treated as a failure.
      if (!receipt && receipt.error().message() == kIncompleteProof && receipt.error().causes().empty()) {
        // Leaves the verdict alone, unlike the failure below.
        run.check(check::kWitness, CheckStatus::Unavailable, kInclusionProofMissing);
      } else if (!receipt || !verified_hash || receipt->attestation_hash != *verified_hash) {
        // Also reached when the receipt verifies but commits to a different attestation hash, or
        // when there is no verified hash to compare with. Without this a genuine receipt for
        // another attestation would pass.
        run.check(check::kWitness, CheckStatus::Failed, kWitnessFailed);
        // Not a success verdict, so finish keeps it rather than turning it into InvalidHash.
        run.report.verify_state = ReportVerdict::InvalidTrustAnchor;
      } else {
        run.check(check::kWitness, CheckStatus::Passed, kWitnessPassed);
        if (mint) {
          // This layout's position is copied from the JSON members as written, with null for a
          // missing one.
          set_fact(run.report, fact::kLogPosition,
                   json::Value::object(
                       {{"leaf_index", member_or_null(member_or_null(*witness, "inclusion_proof"), "leaf_index")},
                        {"tree_size", member_or_null(member_or_null(*witness, "sth"), "tree_size")}}));
        } else if (receipt->transparency_proofs) {
          // Here the position comes from the parsed proof and is written as decimal strings, so
          // leaf index 7 becomes "7".
          const merkle::InclusionProof& proof = receipt->transparency_proofs->inclusion_proof;
          set_fact(run.report, fact::kLogPosition,
                   json::Value::object({{"leaf_index", json::Value::string(std::to_string(proof.leaf_index))},
                                        {"tree_size", json::Value::string(std::to_string(proof.tree_size))}}));
        }
      }
    }
    // No new computation: the first verification's success vouches for a consistency member that
    // is present. Otherwise the preset Unavailable stays.
    if (first_succeeded && !member_or_null(artifact, "consistency").is_null()) {
      run.check(check::kConsistency, CheckStatus::Passed, kConsistencyPassed);
    }
    if (const json::Value& evidence = member_or_null(artifact, "evidence"); !evidence.is_null()) {
      if (!run.context.private_evidence_key) {
        run.check(check::kPrivateEvidence, CheckStatus::Unavailable, kEvidenceKeyMissing);
      } else {
        // Evidence that does not read as a payload is a failure, not an unavailable check, since
        // the key was there to judge it.
        auto payload = schemas::EvidencePayloadV3::read_from_value(evidence);
        const bool verified = payload && attestation_v3::verify_payload(signed_artifact, std::move(*payload),
                                                                        *run.context.private_evidence_key);
        run.check(check::kPrivateEvidence, verified ? CheckStatus::Passed : CheckStatus::Failed,
                  verified ? kEvidencePassed : kEvidenceFailed);
      }
    }
  }

  // Receipt records without a witness were marked above; a lone attestation is marked only if its
  // hash could be verified.
  if (verified_hash && witness == nullptr && !has_attestation) {
    run.check(check::kWitness, CheckStatus::NotPresent, kPellanOnly);
  }

  if (run.context.lineage != nullptr) {
    // If the attestation did not read into its checked form, this gets null and answers with
    // missing input. The check is then Unavailable and finish counts the proof as incomplete,
    // whereas any other error text marks it Failed.
    auto lineage = verify_lineage(checked_attestation, *run.context.lineage);
    if (lineage)
      run.check(check::kLineage, CheckStatus::Passed, kLineagePassed);
    else
      run.check(check::kLineage,
                lineage.error() == kMissingLineageInput ? CheckStatus::Unavailable : CheckStatus::Failed,
                lineage.error());
  }
}

}  // namespace

VerificationReportV1 verify_report(std::string_view artifact_bytes, const VerificationContext& context) {
  Run run{context};

  auto parsed = parse_artifact(artifact_bytes);
  // On an early exit the remaining checks keep their preset statuses.
  if (!parsed) {
    run.report.verify_state = ReportVerdict::InvalidSchema;
    run.check(check::kSignature, CheckStatus::Failed, kAmbiguousJson);
    return run.finish();
  }
  const json::Value& artifact = *parsed;

  // Only v3 artifacts: a v3 attestation, or a receipt record around one.
  const json::Value* inner = artifact.find("attestation");
  // Both layers must state the version: a "3.0.0" record around a "2.0.0" attestation is refused
  // here, before any verification.
  if (!is_text(member_or_null(artifact, "schema_version"), kSchemaVersionV3) ||
      (inner != nullptr && !is_text(member_or_null(*inner, "schema_version"), kSchemaVersionV3))) {
    run.report.verify_state = ReportVerdict::InvalidSchema;
    run.check(check::kSignature, CheckStatus::Failed, kUnsupportedFormat);
    return run.finish();
  }

  // The null argument means no anchors, so this pass settles the artifact's kind and first
  // verdict; the anchors are brought in further down.
  const auto [kind, first] = verify_state::verify_artifact(artifact, nullptr);
  run.report.artifact_kind = std::string(verify_state::name(kind));
  run.report.verify_state = verdict_of(first);
  const bool first_succeeded = verify_state::is_success(first);
  if (!first_succeeded) {
    // A failing record may still hold a good attestation. Verifying the inner one alone shows
    // whether the blame lies with the signature or with the witness around it.
    if (inner != nullptr && verify_state::is_success(verify_state::verify_artifact(*inner, nullptr).second)) {
      run.check(check::kSignature, CheckStatus::Passed, kInnerVerified);
      run.check(check::kWitness, first == VerifyState::IncompleteProof ? CheckStatus::Unavailable : CheckStatus::Failed,
                kReceiptPacketFailed);
      // Only an incomplete proof goes on to the later steps; any other failure ends with the first
      // pass's verdict.
      if (first != VerifyState::IncompleteProof) return run.finish();
    } else {
      const bool unavailable = first == VerifyState::IncompleteProof || first == VerifyState::Unknown;
      run.check(check::kSignature, unavailable ? CheckStatus::Unavailable : CheckStatus::Failed, kSignedArtifactFailed);
      return run.finish();
    }
  }
  // The incomplete-proof path also arrives here, so this replaces the reason just recorded for the
  // inner attestation.
  run.check(check::kSignature, CheckStatus::Passed, kRecognizedVerified);

  const json::Value& signed_artifact = inner != nullptr ? *inner : artifact;
  std::optional<std::string> verified_hash;
  if (auto hash = receipt_record::verified_hash(signed_artifact, WitnessReceipts::NotAccepted))
    verified_hash = std::move(*hash);
  // An absent verified hash differs from any expected one, so it counts as a mismatch. The
  // comparison is exact, and the passed signature is overwritten as failed.
  if (context.expected_hash && verified_hash != *context.expected_hash) {
    run.report.verify_state = ReportVerdict::InvalidHash;
    run.check(check::kSignature, CheckStatus::Failed, kExpectedHashMismatch);
    return run.finish();
  }

  set_fact(run.report, fact::kAttestationHash, verified_hash ? json::Value::string(*verified_hash) : json::Value());
  const json::Value checked_attestation = checked_form(signed_artifact);
  set_fact(run.report, fact::kTovrinPublicKey, member_or_null(signed_artifact, "public_key"));
  if (is_text(member_or_null(signed_artifact, "schema_version"), kSchemaVersionV3)) {
    // Read from the checked form, so a source written as an array of its members still gives its
    // operator.
    set_fact(run.report, fact::kPellanOperator,
             member_or_null(member_or_null(checked_attestation, "source"), "operated_by"));
    set_fact(run.report, fact::kSampling, member_or_null(signed_artifact, "sampling_decision"));
    set_fact(run.report, fact::kNetworkReference, member_or_null(signed_artifact, "network_attestation"));
  }

  // Must precede the witness step, which can judge a witness only against the anchors returned
  // here.
  const std::optional<trust_anchor::TrustAnchorSet> anchors =
      check_deployment_identity(context, signed_artifact, run.report);
  after_signature(run, artifact, signed_artifact, checked_attestation, first_succeeded, verified_hash, anchors);

  // Both the deployment and the witness must pass to raise the verdict. Finish can still lower it:
  // with a lineage check that failed it ends as InvalidHash, with one merely unavailable as
  // VerifiedLocalOnly.
  if (ReportExt::passed(run.report, check::kDeploymentIdentity) && ReportExt::passed(run.report, check::kWitness)) {
    run.report.verify_state = ReportVerdict::VerifiedWitnessed;
  }
  return run.finish();
}

}  // namespace varnel::receipt_record::report
