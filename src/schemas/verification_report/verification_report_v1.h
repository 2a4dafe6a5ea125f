#pragma once
// The report of one verification on the default road of `verify`: the artifact's kind, one verdict, one
// outcome, named checks (each a status and a reason) and facts gathered on the way. The verifier fills
// it and prints it; it never reads one. Both maps are held, and written, in byte order of their names.
// The three vocabularies are enumerations, so a word outside them cannot be written at all.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/map_codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The verdict vocabulary, in the same words and order as artifact verification's verdicts.
enum class ReportVerdict : std::uint8_t {
  VerifiedWitnessed,
  VerifiedLocalOnly,
  DegradedLocalOnly,
  IncompleteProof,
  InvalidSchema,
  InvalidSignature,
  InvalidHash,
  LegacyArtifact,
  InvalidTrustAnchor,
  Unknown,
};

constexpr auto unit_variant_names(ReportVerdict) {
  return std::to_array<std::string_view>({"verified_witnessed", "verified_local_only", "degraded_local_only",
                                          "incomplete_proof", "invalid_schema", "invalid_signature", "invalid_hash",
                                          "legacy_artifact", "invalid_trust_anchor", "unknown"});
}

enum class CheckStatus : std::uint8_t { Passed, Failed, Unavailable, NotPresent, NotChecked };

constexpr auto unit_variant_names(CheckStatus) {
  return std::to_array<std::string_view>({"passed", "failed", "unavailable", "not_present", "not_checked"});
}

enum class ReportOutcome : std::uint8_t { Verified, Failed, Incomplete };

constexpr auto unit_variant_names(ReportOutcome) {
  return std::to_array<std::string_view>({"verified", "failed", "incomplete"});
}

struct VerificationReportV1_Check {
  CheckStatus status{};
  std::string reason;

  VARNEL_RECORD(VerificationReportV1_Check);
  static constexpr auto describe() {
    using T = VerificationReportV1_Check;
    return record("VerificationReportV1__Check", required<&T::status>("status"), required<&T::reason>("reason"));
  }
  friend bool operator==(const VerificationReportV1_Check&, const VerificationReportV1_Check&) = default;
};

struct VerificationReportV1 {
  std::string artifact_kind = "unknown";
  ReportVerdict verify_state = ReportVerdict::Unknown;
  ReportOutcome outcome = ReportOutcome::Incomplete;
  MapOf<VerificationReportV1_Check> checks;
  JsonMap facts;

  VARNEL_RECORD(VerificationReportV1);
  static constexpr auto describe() {
    using T = VerificationReportV1;
    return record("VerificationReportV1", required<&T::artifact_kind>("artifact_kind"),
                  required<&T::verify_state>("verify_state"), required<&T::outcome>("outcome"),
                  required<&T::checks, codec::map<>>("checks"), required<&T::facts, codec::map<>>("facts"));
  }
  friend bool operator==(const VerificationReportV1&, const VerificationReportV1&) = default;
};

}  // namespace varnel::schemas
