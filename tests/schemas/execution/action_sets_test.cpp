// The inline, review and advisory action sets and their channel entries: each family's words, the
// non-empty lists, the entry checks and the set checks.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/execution/action_sets.h"
#include "schemas/json_literal.h"

namespace varnel::schemas::test {
namespace {

// Builds channel entries and action sets as JSON text, reads them as the checked record types and
// compares the outcome with "<ok>" or the exact message. The entry builder quotes the channel but
// pastes the two lists in raw, so callers bring their own quotes and commas, and an empty string
// gives an empty list. Single entries are tested first, then sets made by joining entries with
// commas, and last the writers, which start from values built in C++. Where a row holds two
// faults, its expected message fixes which check reports first.
std::string entry(const std::string& channel, const std::string& intents, const std::string& runtime) {
  return R"({"channel":")" + channel + R"(","action_intents":[)" + intents + R"(],"runtime_actions":[)" + runtime +
         "]}";
}

// The words stand in the order the message prints them, which is not the order a list must have:
// `flag` comes before `block` here, yet a list holding "flag","block" is refused as unsorted.
const std::string kInlineIntents =
    "one of `flag`, `block`, `hold_for_review`, `observe`, `throttle`, `redact`, `refuse`";
// Five words are shared with the intents. `hold_for_review` and `throttle` belong to the intents
// alone, while `hold_for_decision`, `trigger_review`, `throttle_hold` and `forward` belong here,
// so the rows that put a word in the wrong list fail as unknown variants.
const std::string kInlineRuntime =
    "one of `flag`, `block`, `refuse`, `hold_for_decision`, `trigger_review`, `observe`, `throttle_hold`, `forward`, "
    "`redact`";

// The checks on a list run in a fixed order that the rows pin down. Eight times "flag" is also a
// duplicate, but the size limit answers first. Two times "flag" passes the sort check, since equal
// neighbours count as sorted, and is then refused as not unique. The second row uses the full
// vocabulary, seven intents and nine runtime actions, and still fits the limits.
TEST(ChannelActions, Inline) {
  const std::pair<std::string, std::string> cases[] = {
      {entry("output", R"("block","flag","observe","redact")", R"("block","flag","observe","redact")"), "<ok>"},
      {entry(
           "input", R"("block","flag","hold_for_review","observe","redact","refuse","throttle")",
           R"("block","flag","forward","hold_for_decision","observe","redact","refuse","throttle_hold","trigger_review")"),
       "<ok>"},
      {R"(["input",["flag"],["forward"]])", "<ok>"},
      {entry("input", R"("flag","block")", R"("flag")"), "action_intents must be sorted"},
      {entry("input", R"("flag","flag")", R"("flag")"), "action_intents must be unique"},
      // Intents are checked first; the runtime actions are not looked at.
      {entry("input", R"("flag","block")", R"("observe","flag")"), "action_intents must be sorted"},
      {entry("input", R"("flag")", R"("observe","flag")"), "runtime_actions must be sorted"},
      {entry("input", R"("flag","flag","flag","flag","flag","flag","flag","flag")", R"("flag")"),
       "action_intents violates max_items"},
      {entry("input", R"("throttle_hold")", R"("flag")"),
       "unknown variant `throttle_hold`, expected " + kInlineIntents},
      {entry("input", R"("flag")", R"("throttle")"), "unknown variant `throttle`, expected " + kInlineRuntime},
      {entry("input", R"("flag")", R"("hold_for_review")"),
       "unknown variant `hold_for_review`, expected " + kInlineRuntime},
      // The first bad element decides.
      {entry("input", R"("flag","nope",3)", R"("flag")"), "unknown variant `nope`, expected " + kInlineIntents},
      {entry("input", R"(3,"nope")", R"("flag")"), "invalid type: integer `3`, expected string or map"},
      {entry("input", "", R"("flag")"), "list must contain at least one item"},
      {R"({"channel":"input","action_intents":null,"runtime_actions":["flag"]})",
       "invalid type: null, expected a sequence"},
      {R"({"channel":"input","action_intents":{},"runtime_actions":["flag"]})",
       "invalid type: map, expected a sequence"},
      {R"({"channel":"input","action_intents":"flag","runtime_actions":["flag"]})",
       R"(invalid type: string "flag", expected a sequence)"},
      {R"({"channel":"input","action_intents":["flag"]})", "missing field `runtime_actions`"},
      {R"({"channel":"input"})", "missing field `action_intents`"},
      {"{}", "missing field `channel`"},
      {R"({"channel":"input","action_intents":["flag"],"runtime_actions":["flag"],"note":1})",
       "unknown field `note`, expected one of `channel`, `action_intents`, `runtime_actions`"},
      {R"(["input",["flag"]])",
       "invalid length 2, expected struct ControlCatalogV1__InlineChannelActionsUnchecked with 3 elements"},
      {R"(["input",["flag"],["flag"],1])", "invalid length 4, expected 3 elements in sequence"},
      {"7", "invalid type: integer `7`, expected struct ControlCatalogV1__InlineChannelActionsUnchecked"},
  };
  // The checked type is read, yet shape errors print the name ending in "Unchecked", with a double
  // underscore where the C++ name has one. Expected messages must keep that spelling.
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read_held<ControlCatalogV1_InlineChannelActions>(json), expected) << json;
}

// The same checks with smaller vocabularies, and the size limits shrink with them: four review
// intents or three advisory intents are already too many.
TEST(ChannelActions, ReviewAndAdvisory) {
  const std::string review_intents = "one of `flag`, `hold_for_review`, `observe`";
  // Rows two and three differ by one element. "flag","flag","observe","observe" breaks the limit
  // of three and reports max_items, while "flag","flag","observe" fits and gets as far as the
  // uniqueness check.
  const std::pair<std::string, std::string> review_cases[] = {
      {entry("session", R"("flag","hold_for_review","observe")", R"("flag","hold_for_decision","observe")"), "<ok>"},
      {entry("session", R"("flag","flag","observe","observe")", R"("flag")"), "action_intents violates max_items"},
      {entry("session", R"("flag","flag","observe")", R"("flag")"), "action_intents must be unique"},
      {entry("session", R"("block")", R"("flag")"), "unknown variant `block`, expected " + review_intents},
      {entry("session", R"("")", R"("flag")"), "unknown variant ``, expected " + review_intents},
      {entry("session", R"("flag")", R"("hold_for_review")"),
       "unknown variant `hold_for_review`, expected one of `flag`, `hold_for_decision`, `observe`"},
      {R"(["input",["flag"]])",
       "invalid length 2, expected struct ControlCatalogV1__ReviewChannelActionsUnchecked with 3 elements"},
  };
  for (const auto& [json, expected] : review_cases)
    EXPECT_EQ(read_held<ControlCatalogV1_ReviewChannelActions>(json), expected) << json;

  // With just two words to choose from, the message reads "expected `flag` or `observe`" without
  // the "one of" used for longer lists.
  const std::pair<std::string, std::string> advisory[] = {
      {entry("tool", R"("flag","observe")", R"("flag","observe")"), "<ok>"},
      {entry("tool", R"("observe")", R"("observe","flag")"), "runtime_actions must be sorted"},
      {entry("tool", R"("flag","flag","flag")", R"("flag")"), "action_intents violates max_items"},
      {entry("tool", R"("flag")", R"("block")"), "unknown variant `block`, expected `flag` or `observe`"},
      {entry("tool", R"("redact")", R"("flag")"), "unknown variant `redact`, expected `flag` or `observe`"},
  };
  for (const auto& [json, expected] : advisory) {
    EXPECT_EQ(read_held<ControlCatalogV1_AdvisoryChannelActions>(json), expected) << json;
  }
}

TEST(ActionSets, ReadingAndChecks) {
  // Reused below alone, in front of a smaller channel, doubled, and inside the five-channel list,
  // so that any refusal in those rows comes from the set and not from this entry.
  const std::string input = entry("input", R"("block","flag","observe")", R"("block","flag","observe")");
  // The five channels stand in ascending order, cross_request, input, output, session, tool, which
  // makes this the largest list accepted below. Adding one more entry also breaks order and
  // uniqueness, yet max_items is the message expected.
  const std::string five = entry("cross_request", R"("flag")", R"("flag")") + "," + input + "," +
                           entry("output", R"("flag")", R"("flag")") + "," +
                           entry("session", R"("flag")", R"("flag")") + "," + entry("tool", R"("flag")", R"("flag")");
  // Entries are pasted between the brackets unchanged: two need a comma from the caller, and an
  // empty string gives the empty list that is refused.
  const auto set = [](const std::string& entries) { return R"({"by_channel":[)" + entries + "]}"; };
  // In the all-array row the outer bracket is the set, the next its by_channel list and the third
  // the entry itself. In the last row the second entry has an undeclared member, but the first
  // entry's sort error is reported, so an entry's own checks finish before the next entry is read.
  const std::pair<std::string, std::string> cases[] = {
      {set(input), "<ok>"},
      {R"([[["input",["block","flag","observe"],["block","flag","observe"]]]])", "<ok>"},
      {set(five), "<ok>"},
      {set(input + "," + entry("cross_request", R"("flag")", R"("flag")")), "by_channel must be sorted"},
      // Each entry passes on its own; the set refuses the repeated channel.
      {set(input + "," + input), "by_channel must be unique"},
      {set(five + "," + input), "by_channel violates max_items"},
      {R"({"by_channel":null})", "invalid type: null, expected a sequence"},
      {set(""), "list must contain at least one item"},
      {"{}", "missing field `by_channel`"},
      {R"({"extra":1,"by_channel":null})", "unknown field `extra`, expected `by_channel`"},
      {"[]", "invalid length 0, expected struct ControlCatalogV1__InlineActionSetUnchecked with 1 element"},
      {"[[" + input + "],1]", "invalid length 2, expected 1 element in sequence"},
      {"null", "invalid type: null, expected struct ControlCatalogV1__InlineActionSetUnchecked"},
      // Entries are read and checked one by one: the first entry's failure wins over the second's.
      {set(entry("input", R"("flag","block")", R"("flag")") + R"(,{"channel":"output","x":1})"),
       "action_intents must be sorted"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read_held<ControlCatalogV1_InlineActionSet>(json), expected) << json;

  // An entry's message comes through the set as it is, with no channel or position added in front.
  EXPECT_EQ(read_held<ControlCatalogV1_ReviewActionSet>(set(entry("input", R"("block")", R"("flag")"))),
            "unknown variant `block`, expected one of `flag`, `hold_for_review`, `observe`");
  EXPECT_EQ(read_held<ControlCatalogV1_AdvisoryActionSet>("[]"),
            "invalid length 0, expected struct ControlCatalogV1__AdvisoryActionSetUnchecked with 1 element");
}

// Written in declared order, lists as stored; an empty list is refused on writing, intents first.
TEST(ActionSets, WrittenForm) {
  using I = ControlCatalogV1_InlineChannelActionsActionIntents;
  using A = ControlCatalogV1_InlineChannelActionsRuntimeActions;
  // Built directly as the unchecked type, so no reader has touched the lists. The members are
  // given by position: channel, intents, runtime actions.
  const ControlCatalogV1_InlineChannelActionsUnchecked output{ControlCatalogV1_Channel::Output,
                                                              {I::Block, I::Flag, I::Observe, I::Redact},
                                                              {A::Block, A::Flag, A::Observe, A::Redact}};
  EXPECT_EQ(text_of(ControlCatalogV1_InlineChannelActionsUnchecked::to_value(output)),
            R"({"channel":"output","action_intents":["block","flag","observe","redact"],)"
            R"("runtime_actions":["block","flag","observe","redact"]})");
  // An unchecked value can hold empty lists, which makes it possible to test the refusals of the
  // writer and of the conversion below.
  const ControlCatalogV1_InlineChannelActionsUnchecked empty{ControlCatalogV1_Channel::Input, {}, {}};
  // A failed write is shown as text with "<error> " in front, so it cannot be mistaken for written
  // JSON.
  EXPECT_EQ(text_of(ControlCatalogV1_InlineChannelActionsUnchecked::to_value(empty)),
            "<error> list must contain at least one item");
  // Converting to the checked type refuses the same value with the same words, this time without
  // the prefix, because message_of gives the bare error.
  EXPECT_EQ(message_of(ControlCatalogV1_InlineChannelActions::try_from(empty)), "list must contain at least one item");
  // The braces make a set with no channels, so the set's writer enforces the non-empty rule on
  // by_channel just as the entry's writer does on its lists.
  EXPECT_EQ(text_of(ControlCatalogV1_ReviewActionSetUnchecked::to_value({})),
            "<error> list must contain at least one item");
}

}  // namespace
}  // namespace varnel::schemas::test
