/*
 * Ties the C++ form of a control result to its named record members and the limits on their
 * values. In each struct, describe() pairs a member pointer with its text name and, where the
 * plain type is not enough, a codec. checks() then states limits and refers to members by those
 * same text names, so a rename has to be made in both. The Checked alias joins a struct with its
 * rules, and a control holds its findings through that alias rather than the bare struct.
 */
#pragma once
// One result per control that the control plane ran, with its findings; members of the control-plane
// results.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlPlaneResultsV3_FindingUnchecked {
  std::string label;
  // Offsets are u64 values kept as decimal text, so convert them before comparing: as strings,
  // "10" sorts before "9".
  std::optional<std::string> byte_start;  // nothing here relates the two ends of the span
  std::optional<std::string> byte_end;
  std::optional<double> confidence;

  VARNEL_RECORD(ControlPlaneResultsV3_FindingUnchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_FindingUnchecked;
    return record("ControlPlaneResultsV3__FindingUnchecked", required<&T::label>("label"),
                  optional<&T::byte_start, codec::u64_string>("byte_start"),
                  optional<&T::byte_end, codec::u64_string>("byte_end"), optional<&T::confidence>("confidence"));
  }
  // A label of length 128 passes and one of 129 fails, as does the empty label; a confidence of
  // 1.5 fails the maximum.
  static constexpr auto checks() {
    return record_checks<ControlPlaneResultsV3_FindingUnchecked>(min_length("label", 1), max_length("label", 128),
                                                                 character_class("label", "identifier"),
                                                                 minimum("confidence", 0), maximum("confidence", 1));
  }
  friend bool operator==(const ControlPlaneResultsV3_FindingUnchecked&,
                         const ControlPlaneResultsV3_FindingUnchecked&) = default;
};
using ControlPlaneResultsV3_Finding = Checked<ControlPlaneResultsV3_FindingUnchecked>;

enum class ControlPlaneResultsV3_ControlStage : std::uint8_t { Input, Output };
// Texts pair with enumerators by position: Input is 0 and takes "input", Output is 1 and takes
// "output". Reorder or extend both lists together, or a value goes out under another one's name.
constexpr auto unit_variant_names(ControlPlaneResultsV3_ControlStage) {
  return std::to_array<std::string_view>({"input", "output"});
}
enum class ControlPlaneResultsV3_ControlExecutionSource : std::uint8_t { Local, Remote };
constexpr auto unit_variant_names(ControlPlaneResultsV3_ControlExecutionSource) {
  return std::to_array<std::string_view>({"local", "remote"});
}
enum class ControlPlaneResultsV3_ControlStatus : std::uint8_t { Forward, Flag, Block, Error };
constexpr auto unit_variant_names(ControlPlaneResultsV3_ControlStatus) {
  return std::to_array<std::string_view>({"forward", "flag", "block", "error"});
}

struct ControlPlaneResultsV3_ControlUnchecked {
  std::string control_id;
  std::string title;
  ControlPlaneResultsV3_ControlStage stage{};
  ControlPlaneResultsV3_ControlExecutionSource execution_source{};
  // The braces give the enumerator with value 0, which is Forward and not an unset state, so code
  // that builds a result by hand has to assign the status itself.
  ControlPlaneResultsV3_ControlStatus status{};
  std::optional<double> score;  // no range
  std::vector<ControlPlaneResultsV3_Finding> findings;
  // Not tied to status by the checks below, so a reader has to look at both members.
  std::optional<std::string> error;
  // Has three states: absent, false and true. Testing the optional itself only tells whether the
  // member is present, so read its value as a second step.
  std::optional<bool> triggers_review;
  std::optional<double> review_threshold;  // no range
  std::optional<std::string> review_priority;

  VARNEL_RECORD(ControlPlaneResultsV3_ControlUnchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_ControlUnchecked;
    return record("ControlPlaneResultsV3__ControlUnchecked", required<&T::control_id>("control_id"),
                  required<&T::title>("title"), required<&T::stage>("stage"),
                  required<&T::execution_source>("execution_source"), required<&T::status>("status"),
                  optional<&T::score>("score"), required<&T::findings>("findings"), optional<&T::error>("error"),
                  optional<&T::triggers_review>("triggers_review"), optional<&T::review_threshold>("review_threshold"),
                  optional<&T::review_priority>("review_priority"));
  }
  // The findings member is required but may be an empty list, since only an upper bound is set.
  // The title has length limits and no character class, so it may hold spaces and punctuation that
  // the identifier members may not.
  static constexpr auto checks() {
    return record_checks<ControlPlaneResultsV3_ControlUnchecked>(
        min_length("control_id", 1), max_length("control_id", 128), character_class("control_id", "identifier"),
        min_length("title", 1), max_length("title", 160), max_items("findings", 4096), min_length("error", 1),
        max_length("error", 128), character_class("error", "identifier"), min_length("review_priority", 1),
        max_length("review_priority", 128), character_class("review_priority", "identifier"));
  }
  friend bool operator==(const ControlPlaneResultsV3_ControlUnchecked&,
                         const ControlPlaneResultsV3_ControlUnchecked&) = default;
};
using ControlPlaneResultsV3_Control = Checked<ControlPlaneResultsV3_ControlUnchecked>;

}  // namespace varnel::schemas
