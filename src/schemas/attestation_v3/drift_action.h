/*
 * Describes one drift action as a flat record whose members are all required. describe() fixes the
 * member names, and checks() narrows the texts to non-empty identifiers. The stage needs no rule
 * there, because its enum already limits it to the listed names.
 */
#pragma once
// One drift action of the control-plane results: a drift metric, the event that triggered it, the
// stage and the action taken.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// A separate type from the stage of a control result, which has no Pipeline. Input and Output have
// the same texts and values in both, but one enum does not convert implicitly to the other.
enum class ControlPlaneResultsV3_DriftActionStage : std::uint8_t { Input, Output, Pipeline };
constexpr auto unit_variant_names(ControlPlaneResultsV3_DriftActionStage) {
  return std::to_array<std::string_view>({"input", "output", "pipeline"});
}

struct ControlPlaneResultsV3_DriftActionUnchecked {
  std::string metric_id;
  std::string trigger_event_id;
  // Starts as Input, the zero enumerator, when a value is built in code without setting it.
  ControlPlaneResultsV3_DriftActionStage stage{};
  std::string action;

  VARNEL_RECORD(ControlPlaneResultsV3_DriftActionUnchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_DriftActionUnchecked;
    return record("ControlPlaneResultsV3__DriftActionUnchecked", required<&T::metric_id>("metric_id"),
                  required<&T::trigger_event_id>("trigger_event_id"), required<&T::stage>("stage"),
                  required<&T::action>("action"));
  }
  // The three texts share one rule: length 1 to 128 in the identifier class, so an empty action
  // fails even though the member is present.
  static constexpr auto checks() {
    return record_checks<ControlPlaneResultsV3_DriftActionUnchecked>(
        min_length("metric_id", 1), max_length("metric_id", 128), character_class("metric_id", "identifier"),
        min_length("trigger_event_id", 1), max_length("trigger_event_id", 128),
        character_class("trigger_event_id", "identifier"), min_length("action", 1), max_length("action", 128),
        character_class("action", "identifier"));
  }
  friend bool operator==(const ControlPlaneResultsV3_DriftActionUnchecked&,
                         const ControlPlaneResultsV3_DriftActionUnchecked&) = default;
};
using ControlPlaneResultsV3_DriftAction = Checked<ControlPlaneResultsV3_DriftActionUnchecked>;

}  // namespace varnel::schemas
