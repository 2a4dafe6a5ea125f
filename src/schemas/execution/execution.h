/*
 * Maps each execution stage to a struct of its own and joins the five in a variant whose tag word
 * selects the struct to read. The channel set, action set and model role arrive as `Checked` types
 * from their own headers, so each stage's `describe` only names them and adds the limits on its
 * execution class and unavailable behavior. The action set's type ties a stage to its family,
 * which keeps words of another family out of that stage.
 */
#pragma once
// How a control runs (a control's `execution`): a tagged union on `stage`. Each stage names its
// channels, its execution class, the action set of its family, the model role it needs (the two model
// stages only) and what happens when it cannot run. Where a stage allows one value only, the member is a
// pinned text; the asynchronous judge and external attestation choose from enumerations instead. The
// union has no checks of its own: its parts were checked as they were read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "schemas/execution/action_sets.h"
#include "schemas/execution/channel_set.h"
#include "schemas/execution/required_model_role.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlCatalogV1_ExecutionExecutionClass : std::uint8_t { BackgroundModel, Sampled };
// Words pair with enumerators by position: `Sampled` has the value 1 and "sampled" is at index 1.
// Adding or moving an enumerator means the same change in this array.
constexpr auto unit_variant_names(ControlCatalogV1_ExecutionExecutionClass) {
  return std::to_array<std::string_view>({"background_model", "sampled"});
}

// Used by the two advisory stages; the inline and review stages pin "fail_closed" and so can't
// state "degrade_visible".
enum class ControlCatalogV1_ExecutionUnavailableBehavior : std::uint8_t { FailClosed, DegradeVisible };
constexpr auto unit_variant_names(ControlCatalogV1_ExecutionUnavailableBehavior) {
  return std::to_array<std::string_view>({"fail_closed", "degrade_visible"});
}

struct ControlCatalogV1_Execution {
  struct InlineDeterministic {
    ControlCatalogV1_ChannelSet channels;
    // The type admits any text; the limit comes from the pinned codec in `describe`. A
    // default-built string is empty, so code that fills this struct by hand must set the word
    // itself.
    std::string execution_class;  // "inline_cheap"
    ControlCatalogV1_InlineActionSet actions;
    std::string unavailable_behavior;  // "fail_closed"
    static constexpr auto describe() {
      using T = InlineDeterministic;
      return record("InlineDeterministic", required<&T::channels>("channels"),
                    required<&T::execution_class, codec::pinned<"inline_cheap">>("execution_class"),
                    required<&T::actions>("actions"),
                    required<&T::unavailable_behavior, codec::pinned<"fail_closed">>("unavailable_behavior"));
    }
    friend bool operator==(const InlineDeterministic&, const InlineDeterministic&) = default;
  };
  // Differs from the deterministic stage in its pinned execution class and in requiring a model
  // role; both use the inline action family.
  struct InlineLocalModel {
    ControlCatalogV1_ChannelSet channels;
    std::string execution_class;  // "inline_model"
    ControlCatalogV1_InlineActionSet actions;
    ControlCatalogV1_RequiredModelRole required_model_role;
    std::string unavailable_behavior;  // "fail_closed"
    static constexpr auto describe() {
      using T = InlineLocalModel;
      return record("InlineLocalModel", required<&T::channels>("channels"),
                    required<&T::execution_class, codec::pinned<"inline_model">>("execution_class"),
                    required<&T::actions>("actions"), required<&T::required_model_role>("required_model_role"),
                    required<&T::unavailable_behavior, codec::pinned<"fail_closed">>("unavailable_behavior"));
    }
    friend bool operator==(const InlineLocalModel&, const InlineLocalModel&) = default;
  };
  struct AsynchronousJudge {
    ControlCatalogV1_ChannelSet channels;
    ControlCatalogV1_ExecutionExecutionClass execution_class;
    // The advisory words are "flag" and "observe" alone, so an entry that lists "block" can't be
    // read for this stage, though it can for an inline one.
    ControlCatalogV1_AdvisoryActionSet actions;
    ControlCatalogV1_RequiredModelRole required_model_role;
    ControlCatalogV1_ExecutionUnavailableBehavior unavailable_behavior;
    static constexpr auto describe() {
      using T = AsynchronousJudge;
      return record("AsynchronousJudge", required<&T::channels>("channels"),
                    required<&T::execution_class>("execution_class"), required<&T::actions>("actions"),
                    required<&T::required_model_role>("required_model_role"),
                    required<&T::unavailable_behavior>("unavailable_behavior"));
    }
    friend bool operator==(const AsynchronousJudge&, const AsynchronousJudge&) = default;
  };
  struct HumanReview {
    ControlCatalogV1_ChannelSet channels;
    std::string execution_class;  // "external"
    // Review intents are "flag", "hold_for_review" and "observe", so an entry here lists at most
    // three of them.
    ControlCatalogV1_ReviewActionSet actions;
    std::string unavailable_behavior;  // "fail_closed"
    static constexpr auto describe() {
      using T = HumanReview;
      return record("HumanReview", required<&T::channels>("channels"),
                    required<&T::execution_class, codec::pinned<"external">>("execution_class"),
                    required<&T::actions>("actions"),
                    required<&T::unavailable_behavior, codec::pinned<"fail_closed">>("unavailable_behavior"));
    }
    friend bool operator==(const HumanReview&, const HumanReview&) = default;
  };
  struct ExternalAttestation {
    ControlCatalogV1_ChannelSet channels;
    // The same pinned word as in human review, so the execution class can't tell these two stages
    // apart; the `stage` tag does. Of this stage's own words, only the unavailable behavior is a
    // choice.
    std::string execution_class;  // "external"
    ControlCatalogV1_AdvisoryActionSet actions;
    ControlCatalogV1_ExecutionUnavailableBehavior unavailable_behavior;
    static constexpr auto describe() {
      using T = ExternalAttestation;
      return record("ExternalAttestation", required<&T::channels>("channels"),
                    required<&T::execution_class, codec::pinned<"external">>("execution_class"),
                    required<&T::actions>("actions"), required<&T::unavailable_behavior>("unavailable_behavior"));
    }
    friend bool operator==(const ExternalAttestation&, const ExternalAttestation&) = default;
  };

  std::variant<InlineDeterministic, InlineLocalModel, AsynchronousJudge, HumanReview, ExternalAttestation> value;

  VARNEL_RECORD(ControlCatalogV1_Execution);
  static constexpr auto describe() {
    // The words stand in the order of the variant's alternatives: "human_review" is fourth, as is
    // `HumanReview`. Reordering one list without the other would tie a word to the wrong struct.
    return tagged_union<&ControlCatalogV1_Execution::value>(
        "ControlCatalogV1__Execution", "stage", "inline_deterministic", "inline_local_model", "asynchronous_judge",
        "human_review", "external_attestation");
  }
  // Variants compare the held alternative first and then its members, so two different stages are
  // unequal even when their shared members agree.
  friend bool operator==(const ControlCatalogV1_Execution&, const ControlCatalogV1_Execution&) = default;
};

}  // namespace varnel::schemas
