/*
 * Sets out, at compile time, how three two-member records are written and which limits their
 * identifiers keep. In each struct, describe() ties the members to their written keys and gives
 * the digest a SHA-256 hex codec, while checks() lists rules that refer to the identifier by that
 * same key. The struct ending in Unchecked carries the data, and the shorter alias wraps it in
 * Checked; the shared record list uses the alias. No rule here compares a digest with the document
 * it stands for.
 */
#pragma once
// Three parts of an activation candidate that each pin one governing document by an identifier and a
// digest: the charter version (`charter`), its interpretation (`interpretation`) and the resolved
// enforcement plan (`enforcement_plan`).

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ActivationCandidateV1_ActivationCandidateCharterUnchecked {
  std::string version_id;
  std::string charter_version_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCharterUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCharterUnchecked;
    // The digest's form is left to its codec, so checks() has no rule for it. version_id is given
    // no codec, and its limits stand in checks() instead.
    return record("ActivationCandidateV1__ActivationCandidateCharterUnchecked", required<&T::version_id>("version_id"),
                  required<&T::charter_version_sha256, codec::sha256_hex>("charter_version_sha256"));
  }
  static constexpr auto checks() {
    // Rules find a member by its written key, so renaming a key in describe() means renaming it
    // here too. Two characters are too few for version_id, three meet the minimum, and 129 are too
    // many.
    return record_checks<ActivationCandidateV1_ActivationCandidateCharterUnchecked>(
        min_length("version_id", 3), max_length("version_id", 128), character_class("version_id", "identifier"));
  }
  // Compares both members as plain text, so two hex digests that differ just in letter case would
  // count as unequal.
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCharterUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateCharterUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateCharter =
    Checked<ActivationCandidateV1_ActivationCandidateCharterUnchecked>;

struct ActivationCandidateV1_ActivationCandidateInterpretationUnchecked {
  std::string version_id;
  std::string interpretation_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateInterpretationUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateInterpretationUnchecked;
    return record("ActivationCandidateV1__ActivationCandidateInterpretationUnchecked",
                  required<&T::version_id>("version_id"),
                  required<&T::interpretation_sha256, codec::sha256_hex>("interpretation_sha256"));
  }
  static constexpr auto checks() {
    // The limits match the charter's but are stated separately: changing one record's range leaves
    // the other as it was.
    return record_checks<ActivationCandidateV1_ActivationCandidateInterpretationUnchecked>(
        min_length("version_id", 3), max_length("version_id", 128), character_class("version_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateInterpretationUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateInterpretationUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateInterpretation =
    Checked<ActivationCandidateV1_ActivationCandidateInterpretationUnchecked>;

struct ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked {
  std::string plan_id;
  std::string resolved_enforcement_plan_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked;
    // The identifier is written as plan_id here, not version_id as in the two records above, so
    // code that handles the three alike can't rely on one key.
    return record(
        "ActivationCandidateV1__ActivationCandidateEnforcementPlanUnchecked", required<&T::plan_id>("plan_id"),
        required<&T::resolved_enforcement_plan_sha256, codec::sha256_hex>("resolved_enforcement_plan_sha256"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked>(
        min_length("plan_id", 3), max_length("plan_id", 128), character_class("plan_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateEnforcementPlan =
    Checked<ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked>;

}  // namespace varnel::schemas
