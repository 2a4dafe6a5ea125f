#pragma once
// The closed word sets of control execution: the five channels and, for each action family (inline,
// review, advisory), the action intents a control may take and the runtime actions the runtime may take.
// Each word is written as itself; the declared order is the value's identity and the order of the words
// in the unknown-word message. Sorted lists of these words follow byte order, not this order.

#include <array>
#include <cstdint>
#include <string_view>

namespace varnel::schemas {

// One channel. The channel set, a parameter definition's channels and the three channel-actions
// entries all name channels with these five words.
enum class ControlCatalogV1_Channel : std::uint8_t { Input, Output, Tool, Session, CrossRequest };
constexpr auto unit_variant_names(ControlCatalogV1_Channel) {
  return std::to_array<std::string_view>({"input", "output", "tool", "session", "cross_request"});
}
using ControlCatalogV1_ChannelSetChannels = ControlCatalogV1_Channel;
using ControlCatalogV1_ParameterDefinitionChannels = ControlCatalogV1_Channel;
using ControlCatalogV1_InlineChannelActionsChannel = ControlCatalogV1_Channel;
using ControlCatalogV1_ReviewChannelActionsChannel = ControlCatalogV1_Channel;
using ControlCatalogV1_AdvisoryChannelActionsChannel = ControlCatalogV1_Channel;

// Inline action intents; also the words of an entitlement grant's control action.
enum class ControlCatalogV1_InlineChannelActionsActionIntents : std::uint8_t {
  Flag,
  Block,
  HoldForReview,
  Observe,
  Throttle,
  Redact,
  Refuse,
};
constexpr auto unit_variant_names(ControlCatalogV1_InlineChannelActionsActionIntents) {
  return std::to_array<std::string_view>(
      {"flag", "block", "hold_for_review", "observe", "throttle", "redact", "refuse"});
}

enum class ControlCatalogV1_InlineChannelActionsRuntimeActions : std::uint8_t {
  Flag,
  Block,
  Refuse,
  HoldForDecision,
  TriggerReview,
  Observe,
  ThrottleHold,
  Forward,
  Redact,
};
constexpr auto unit_variant_names(ControlCatalogV1_InlineChannelActionsRuntimeActions) {
  return std::to_array<std::string_view>({"flag", "block", "refuse", "hold_for_decision", "trigger_review", "observe",
                                          "throttle_hold", "forward", "redact"});
}

enum class ControlCatalogV1_ReviewChannelActionsActionIntents : std::uint8_t { Flag, HoldForReview, Observe };
constexpr auto unit_variant_names(ControlCatalogV1_ReviewChannelActionsActionIntents) {
  return std::to_array<std::string_view>({"flag", "hold_for_review", "observe"});
}

enum class ControlCatalogV1_ReviewChannelActionsRuntimeActions : std::uint8_t { Flag, HoldForDecision, Observe };
constexpr auto unit_variant_names(ControlCatalogV1_ReviewChannelActionsRuntimeActions) {
  return std::to_array<std::string_view>({"flag", "hold_for_decision", "observe"});
}

// The advisory family's intents and runtime actions share their two words but stay apart as types.
enum class ControlCatalogV1_AdvisoryChannelActionsActionIntents : std::uint8_t { Flag, Observe };
enum class ControlCatalogV1_AdvisoryChannelActionsRuntimeActions : std::uint8_t { Flag, Observe };
inline constexpr std::array<std::string_view, 2> kAdvisoryActionWords = {"flag", "observe"};
constexpr auto unit_variant_names(ControlCatalogV1_AdvisoryChannelActionsActionIntents) { return kAdvisoryActionWords; }
constexpr auto unit_variant_names(ControlCatalogV1_AdvisoryChannelActionsRuntimeActions) {
  return kAdvisoryActionWords;
}

}  // namespace varnel::schemas
