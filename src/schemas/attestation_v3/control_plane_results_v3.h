/*
 * Builds the control plane's results from the inside out: the determination and the gap come
 * first, then the accounting that holds gaps, then the record that joins them with controls and
 * drift actions. Each struct describes its own keys, and the ones with limits state them in
 * checks() and are used through a Checked alias. The outer record therefore limits just its lists,
 * leaving the contents of an entry to that entry's own record.
 */
#pragma once
// What the control plane did for one governed operation: the overall determination, one result per
// control, the drift actions and the accounting of gaps. Carried in a v3 attestation's
// `control_plane_results`, whose `cpr_hash` is taken over the member as received, not over this
// record's written form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/attestation_v3/controls_and_findings.h"
#include "schemas/attestation_v3/drift_action.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlPlaneResultsV3_DeterminationDecision : std::uint8_t { Allow, Flag, Block, Refuse, Throttle };
// Texts follow the enumerators one for one, Block being 2 and "block" at index 2; inserting a
// decision in the middle of one list alone would shift the names after it.
constexpr auto unit_variant_names(ControlPlaneResultsV3_DeterminationDecision) {
  return std::to_array<std::string_view>({"allow", "flag", "block", "refuse", "throttle"});
}
enum class ControlPlaneResultsV3_DeterminationDelivery : std::uint8_t { Released, Modified, Withheld, Partial, Failed };
constexpr auto unit_variant_names(ControlPlaneResultsV3_DeterminationDelivery) {
  return std::to_array<std::string_view>({"released", "modified", "withheld", "partial", "failed"});
}

// Has no Checked wrapper: its two members are enums with a fixed set of names, so there is no
// length or character rule to state.
struct ControlPlaneResultsV3_Determination {
  // Starts as Allow, the zero enumerator. Code that fills a determination by hand must set the
  // real decision, since a forgotten one can't be told from a deliberate allow.
  ControlPlaneResultsV3_DeterminationDecision decision{};
  // An empty value means that no delivery was stated, which differs from each of the five
  // outcomes, Failed included.
  std::optional<ControlPlaneResultsV3_DeterminationDelivery> delivery;

  VARNEL_RECORD(ControlPlaneResultsV3_Determination);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_Determination;
    return record("ControlPlaneResultsV3__Determination", required<&T::decision>("decision"),
                  optional<&T::delivery>("delivery"));
  }
  friend bool operator==(const ControlPlaneResultsV3_Determination&,
                         const ControlPlaneResultsV3_Determination&) = default;
};

enum class ControlPlaneResultsV3_GapKind : std::uint8_t { Control, Drift };
constexpr auto unit_variant_names(ControlPlaneResultsV3_GapKind) {
  return std::to_array<std::string_view>({"control", "drift"});
}
enum class ControlPlaneResultsV3_GapStage : std::uint8_t { Input, Output, Pipeline };
constexpr auto unit_variant_names(ControlPlaneResultsV3_GapStage) {
  return std::to_array<std::string_view>({"input", "output", "pipeline"});
}

// Names what was left unaccounted by kind, identifier and stage, with a reason. The members are
// required, so a gap can't be recorded without its reason_code.
struct ControlPlaneResultsV3_GapUnchecked {
  ControlPlaneResultsV3_GapKind kind{};
  std::string id;
  ControlPlaneResultsV3_GapStage stage{};
  std::string reason_code;

  VARNEL_RECORD(ControlPlaneResultsV3_GapUnchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_GapUnchecked;
    return record("ControlPlaneResultsV3__GapUnchecked", required<&T::kind>("kind"), required<&T::id>("id"),
                  required<&T::stage>("stage"), required<&T::reason_code>("reason_code"));
  }
  static constexpr auto checks() {
    // Both texts may have 1 to 128 characters. Nothing here checks that id names a known control
    // or drift item of the stated kind.
    return record_checks<ControlPlaneResultsV3_GapUnchecked>(
        min_length("id", 1), max_length("id", 128), character_class("id", "identifier"), min_length("reason_code", 1),
        max_length("reason_code", 128), character_class("reason_code", "identifier"));
  }
  friend bool operator==(const ControlPlaneResultsV3_GapUnchecked&,
                         const ControlPlaneResultsV3_GapUnchecked&) = default;
};
using ControlPlaneResultsV3_Gap = Checked<ControlPlaneResultsV3_GapUnchecked>;

struct ControlPlaneResultsV3_AccountingUnchecked {
  std::vector<ControlPlaneResultsV3_Gap> gaps;

  VARNEL_RECORD(ControlPlaneResultsV3_AccountingUnchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3_AccountingUnchecked;
    return record("ControlPlaneResultsV3__AccountingUnchecked", required<&T::gaps>("gaps"));
  }
  static constexpr auto checks() {
    // Up to 1024 gaps pass and the 1025th breaks the rule. Repeated gaps aren't ruled out here,
    // unlike repeated controls in the outer record.
    return record_checks<ControlPlaneResultsV3_AccountingUnchecked>(max_items("gaps", 1024));
  }
  friend bool operator==(const ControlPlaneResultsV3_AccountingUnchecked&,
                         const ControlPlaneResultsV3_AccountingUnchecked&) = default;
};
using ControlPlaneResultsV3_Accounting = Checked<ControlPlaneResultsV3_AccountingUnchecked>;

struct ControlPlaneResultsV3Unchecked {
  // Optional because this record can't see the attestation's kind; the attestation demands it for
  // observations.
  std::optional<ControlPlaneResultsV3_Determination> determination;
  std::vector<ControlPlaneResultsV3_Control> controls;  // in document order; may be empty
  std::vector<ControlPlaneResultsV3_DriftAction> drift_actions;
  // An absent accounting and one with an empty gaps list are different values and compare unequal,
  // so one must not be swapped for the other.
  std::optional<ControlPlaneResultsV3_Accounting> accounting;

  VARNEL_RECORD(ControlPlaneResultsV3Unchecked);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV3Unchecked;
    return record("ControlPlaneResultsV3Unchecked", optional<&T::determination>("determination"),
                  required<&T::controls>("controls"), required<&T::drift_actions>("drift_actions"),
                  optional<&T::accounting>("accounting"));
  }
  static constexpr auto checks() {
    // Uniqueness is over the pair of control_id and stage, not over control_id alone. One control
    // may thus report once for input and once for output, but two entries for the same control at
    // the same stage are refused. The drift actions have a size limit and no such rule.
    return record_checks<ControlPlaneResultsV3Unchecked>(
        max_items("controls", 1024), unique("controls", "control_id", "stage"), max_items("drift_actions", 1024));
  }
  // Lists are compared position by position, so the same controls in another order make an unequal
  // record.
  friend bool operator==(const ControlPlaneResultsV3Unchecked&, const ControlPlaneResultsV3Unchecked&) = default;
};
using ControlPlaneResultsV3 = Checked<ControlPlaneResultsV3Unchecked>;

}  // namespace varnel::schemas
