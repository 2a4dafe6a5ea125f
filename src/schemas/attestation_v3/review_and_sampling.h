/*
 * Defines two unrelated records, each with its own enums, member list and rules. The review's
 * rules bound its score and its lists one member at a time. The sampling record's rules work
 * across members instead, making the presence of one depend on the value of another. Both are used
 * through their Checked aliases, which join the struct with those rules.
 */
#pragma once
// The outcome of a judge review (`review`) and the sampling decision (`sampling_decision`) of a v3
// attestation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class AttestationV3_ReviewRecommendation : std::uint8_t { Uphold, Borderline, Escalate };
// Position decides the text: Uphold is 0 and "uphold", Borderline is 1, Escalate is 2. A new
// enumerator needs its text at the same index.
constexpr auto unit_variant_names(AttestationV3_ReviewRecommendation) {
  return std::to_array<std::string_view>({"uphold", "borderline", "escalate"});
}

// Every member but `rationale_hash` is required: a review states its recommendation and its reason
// codes (an empty list is a statement too), never null.
struct AttestationV3_ReviewUnchecked {
  std::vector<std::string> judge_ids;
  double conformity_score = 0.0;
  // Without an assignment this is Uphold, the zero enumerator, so a review built in code has to
  // set its outcome explicitly.
  AttestationV3_ReviewRecommendation recommendation{};
  std::vector<std::string> reason_codes;
  std::optional<std::string> rationale_hash;

  VARNEL_RECORD(AttestationV3_ReviewUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_ReviewUnchecked;
    return record("AttestationV3__ReviewUnchecked", required<&T::judge_ids>("judge_ids"),
                  required<&T::conformity_score>("conformity_score"), required<&T::recommendation>("recommendation"),
                  required<&T::reason_codes>("reason_codes"),
                  optional<&T::rationale_hash, codec::sha256_hex>("rationale_hash"));
  }
  // At least one judge is needed and at most 32, with no repeats: an empty list and a list of A, A
  // both fail. Reason codes have an upper bound and the same ban on repeats but no lower bound.
  // The entries of the two lists get no length or character rule of their own here.
  static constexpr auto checks() {
    return record_checks<AttestationV3_ReviewUnchecked>(
        min_items("judge_ids", 1), max_items("judge_ids", 32), unique("judge_ids", "$canonical"),
        minimum("conformity_score", 0), maximum("conformity_score", 1), max_items("reason_codes", 64),
        unique("reason_codes", "$canonical"));
  }
  friend bool operator==(const AttestationV3_ReviewUnchecked&, const AttestationV3_ReviewUnchecked&) = default;
};
using AttestationV3_Review = Checked<AttestationV3_ReviewUnchecked>;

enum class AttestationV3_SamplingLevel : std::uint8_t { L0, L1, L2 };
// These texts are used a second time: the sampling checks name a level by its text "L2", so
// changing it here means changing those rules too.
constexpr auto unit_variant_names(AttestationV3_SamplingLevel) {
  return std::to_array<std::string_view>({"L0", "L1", "L2"});
}
enum class AttestationV3_SamplingConstruction : std::uint8_t { SampleV1, PrfV1 };
constexpr auto unit_variant_names(AttestationV3_SamplingConstruction) {
  return std::to_array<std::string_view>({"sample_v1", "prf_v1"});
}
enum class AttestationV3_SamplingSelectionPath : std::uint8_t { Prf, S3p, PolicyTriggered };
constexpr auto unit_variant_names(AttestationV3_SamplingSelectionPath) {
  return std::to_array<std::string_view>({"prf", "s3p", "policy_triggered"});
}

struct AttestationV3_SamplingUnchecked {
  AttestationV3_SamplingLevel level{};
  // A u64 as decimal text; thresholds have to be compared on the converted number, as "9" sorts
  // after "10" in string order.
  std::string sample_value;
  std::string prf_tag;
  AttestationV3_SamplingConstruction construction{};
  std::optional<AttestationV3_SamplingSelectionPath> selection_path;  // exactly at level L2

  VARNEL_RECORD(AttestationV3_SamplingUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_SamplingUnchecked;
    return record("AttestationV3__SamplingUnchecked", required<&T::level>("level"),
                  required<&T::sample_value, codec::u64_string>("sample_value"),
                  required<&T::prf_tag, codec::sha256_hex>("prf_tag"), required<&T::construction>("construction"),
                  optional<&T::selection_path>("selection_path"));
  }
  // The two rules together make the selection path present exactly when the level is L2. Level L2
  // without a path fails the first, level L1 with the path "prf" fails the second, and level L0
  // without a path passes both. Dropping either one leaves only half of the condition.
  static constexpr auto checks() {
    return record_checks<AttestationV3_SamplingUnchecked>(required_if("selection_path", "level", "L2"),
                                                          forbidden_unless("selection_path", "level", "L2"));
  }
  friend bool operator==(const AttestationV3_SamplingUnchecked&, const AttestationV3_SamplingUnchecked&) = default;
};
using AttestationV3_Sampling = Checked<AttestationV3_SamplingUnchecked>;

}  // namespace varnel::schemas
