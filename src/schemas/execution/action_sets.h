#pragma once
// What a control may do on each channel it runs on, in three families told once: inline (the two
// inline stages), review (human review) and advisory (the asynchronous judge and external attestation).
// An action set holds one entry per channel, sorted and unique by channel; an entry lists the family's
// action intents and runtime actions, each list sorted and unique. No list is ever empty, and no list
// can be longer than its vocabulary.

#include <string_view>
#include <vector>

#include "schemas/execution/vocabulary.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct InlineActionFamily {
  static constexpr std::string_view kEntryName = "ControlCatalogV1__InlineChannelActionsUnchecked";
  static constexpr std::string_view kSetName = "ControlCatalogV1__InlineActionSetUnchecked";
  using ActionIntent = ControlCatalogV1_InlineChannelActionsActionIntents;
  using RuntimeAction = ControlCatalogV1_InlineChannelActionsRuntimeActions;
};

struct ReviewActionFamily {
  static constexpr std::string_view kEntryName = "ControlCatalogV1__ReviewChannelActionsUnchecked";
  static constexpr std::string_view kSetName = "ControlCatalogV1__ReviewActionSetUnchecked";
  using ActionIntent = ControlCatalogV1_ReviewChannelActionsActionIntents;
  using RuntimeAction = ControlCatalogV1_ReviewChannelActionsRuntimeActions;
};

struct AdvisoryActionFamily {
  static constexpr std::string_view kEntryName = "ControlCatalogV1__AdvisoryChannelActionsUnchecked";
  static constexpr std::string_view kSetName = "ControlCatalogV1__AdvisoryActionSetUnchecked";
  using ActionIntent = ControlCatalogV1_AdvisoryChannelActionsActionIntents;
  using RuntimeAction = ControlCatalogV1_AdvisoryChannelActionsRuntimeActions;
};

// One channel's entry.
template <class Family>
struct ControlCatalogV1_ChannelActionsUnchecked {
  using ActionIntent = typename Family::ActionIntent;
  using RuntimeAction = typename Family::RuntimeAction;

  ControlCatalogV1_Channel channel;
  std::vector<ActionIntent> action_intents;    // document order
  std::vector<RuntimeAction> runtime_actions;  // document order

  VARNEL_RECORD(ControlCatalogV1_ChannelActionsUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_ChannelActionsUnchecked;
    return record(Family::kEntryName, required<&T::channel>("channel"),
                  required<&T::action_intents, codec::non_empty_list<>>("action_intents"),
                  required<&T::runtime_actions, codec::non_empty_list<>>("runtime_actions"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_ChannelActionsUnchecked>(
        max_items("action_intents", unit_variant_names_v<ActionIntent>.size()), sorted("action_intents", "$"),
        unique("action_intents", "$"), max_items("runtime_actions", unit_variant_names_v<RuntimeAction>.size()),
        sorted("runtime_actions", "$"), unique("runtime_actions", "$"));
  }
  friend bool operator==(const ControlCatalogV1_ChannelActionsUnchecked&,
                         const ControlCatalogV1_ChannelActionsUnchecked&) = default;
};

template <class Family>
using ControlCatalogV1_ChannelActions = Checked<ControlCatalogV1_ChannelActionsUnchecked<Family>>;

// The entries of all channels; each entry was checked when it was read.
template <class Family>
struct ControlCatalogV1_ActionSetUnchecked {
  std::vector<ControlCatalogV1_ChannelActions<Family>> by_channel;  // document order

  VARNEL_RECORD(ControlCatalogV1_ActionSetUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_ActionSetUnchecked;
    return record(Family::kSetName, required<&T::by_channel, codec::non_empty_list<>>("by_channel"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_ActionSetUnchecked>(
        max_items("by_channel", unit_variant_names_v<ControlCatalogV1_Channel>.size()), sorted("by_channel", "channel"),
        unique("by_channel", "channel"));
  }
  friend bool operator==(const ControlCatalogV1_ActionSetUnchecked&,
                         const ControlCatalogV1_ActionSetUnchecked&) = default;
};

template <class Family>
using ControlCatalogV1_ActionSet = Checked<ControlCatalogV1_ActionSetUnchecked<Family>>;

using ControlCatalogV1_InlineChannelActionsUnchecked = ControlCatalogV1_ChannelActionsUnchecked<InlineActionFamily>;
using ControlCatalogV1_InlineChannelActions = ControlCatalogV1_ChannelActions<InlineActionFamily>;
using ControlCatalogV1_InlineActionSetUnchecked = ControlCatalogV1_ActionSetUnchecked<InlineActionFamily>;
using ControlCatalogV1_InlineActionSet = ControlCatalogV1_ActionSet<InlineActionFamily>;

using ControlCatalogV1_ReviewChannelActionsUnchecked = ControlCatalogV1_ChannelActionsUnchecked<ReviewActionFamily>;
using ControlCatalogV1_ReviewChannelActions = ControlCatalogV1_ChannelActions<ReviewActionFamily>;
using ControlCatalogV1_ReviewActionSetUnchecked = ControlCatalogV1_ActionSetUnchecked<ReviewActionFamily>;
using ControlCatalogV1_ReviewActionSet = ControlCatalogV1_ActionSet<ReviewActionFamily>;

using ControlCatalogV1_AdvisoryChannelActionsUnchecked = ControlCatalogV1_ChannelActionsUnchecked<AdvisoryActionFamily>;
using ControlCatalogV1_AdvisoryChannelActions = ControlCatalogV1_ChannelActions<AdvisoryActionFamily>;
using ControlCatalogV1_AdvisoryActionSetUnchecked = ControlCatalogV1_ActionSetUnchecked<AdvisoryActionFamily>;
using ControlCatalogV1_AdvisoryActionSet = ControlCatalogV1_ActionSet<AdvisoryActionFamily>;

}  // namespace varnel::schemas
