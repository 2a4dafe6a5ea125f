#pragma once
// The report builder of the default road of `verify`: one v3 artifact (a v3 attestation, or a v3
// receipt record carrying one) and a verification context in, one finished report out. It verifies
// nothing itself; it orders the steps of artifact verification, deployment identity, witness, private
// evidence and lineage, records each result as a named check or a fact, and moves the verdict. It never
// fails: every problem becomes a check status, a reason and possibly a verdict.

#include <string_view>

#include "report/report_ext.h"
#include "report/verification_context.h"

namespace varnel::receipt_record::report {

// Reasons the builder records.
inline constexpr std::string_view kAmbiguousJson = "invalid or ambiguous artifact JSON";
inline constexpr std::string_view kUnsupportedFormat =
    "unsupported artifact format; V3 receipts are the first customer format";
inline constexpr std::string_view kInnerVerified = "inner signed artifact and content verified";
inline constexpr std::string_view kReceiptPacketFailed =
    "receipt packet shape, witness or exact subject binding did not verify";
inline constexpr std::string_view kSignedArtifactFailed = "signed artifact verification did not succeed";
inline constexpr std::string_view kRecognizedVerified = "recognized signed artifact and content verified";
inline constexpr std::string_view kExpectedHashMismatch = "expected artifact hash mismatch";
inline constexpr std::string_view kProofIntegrity = "included proof integrity does not establish anchor trust";
inline constexpr std::string_view kPellanOnly = "signed by the Pellan only";
inline constexpr std::string_view kInclusionProofMissing = "witness inclusion proof is missing";
inline constexpr std::string_view kWitnessFailed = "witness proof or anchored subject binding failed";
inline constexpr std::string_view kWitnessPassed =
    "exact subject, inclusion proof, signed tree head and eligible anchor verified";
inline constexpr std::string_view kConsistencyPassed = "supplied previous head and consistency proof verified";
inline constexpr std::string_view kEvidenceKeyMissing = "private evidence commitment key not supplied";
inline constexpr std::string_view kEvidencePassed = "private evidence commitment verified";
inline constexpr std::string_view kEvidenceFailed = "private evidence commitment failed";
inline constexpr std::string_view kLineagePassed =
    "revision, activation bundle and catalog digest links verified; authorization not checked";

// The finished report of the artifact's bytes (read strictly) under the context.
VerificationReportV1 verify_report(std::string_view artifact_bytes, const VerificationContext& context);

}  // namespace varnel::receipt_record::report
