// Control-plane results: the top record, determination, accounting and gaps, controls and findings,
// drift actions.

#include <gtest/gtest.h>

#include <string>

#include "schemas/attestation_v3/control_plane_results_v3.h"
#include "schemas/attestation_v3/read_cases.h"

namespace varnel::schemas::test {
namespace {

// n copies of the record fixture `name`, the member `varying` made distinct ("<prefix><i>") when given.
json::Value copies(std::string_view name, std::size_t n, std::string_view varying = {}) {
  // The fixture is fetched once and copied per element, so setting a member on one copy leaves the
  // next copy unchanged.
  const json::Value one = record_fixture(name);
  json::Array out;
  for (std::size_t i = 0; i < n; ++i) {
    json::Value item = one;
    // `varying` is the name of the member to overwrite, and index 0 gives it "m0". With the
    // default empty name the copies stay identical, which works only for lists that allow repeats;
    // `controls` would be rejected as not unique.
    if (!varying.empty()) item.set(varying, S("m" + std::to_string(i)));
    out.push_back(std::move(item));
  }
  return json::Value::array(std::move(out));
}

TEST(ControlPlaneResultsV3, ListsAndUniqueControls) {
  const Fixture cpr{"ControlPlaneResultsV3"};
  const json::Value control = record_fixture("ControlPlaneResultsV3__Control");
  // A repeated `control_id` alone is no duplicate: this copy differs from the original in its
  // stage and must be accepted beside it.
  const json::Value same_id_other_stage = edited(control, {{"stage", S("input")}});
  const json::Value other_case = edited(control, {{"control_id", S("PII.detect")}});
  // Index 1024 is the last of 1025 elements, and its id changes from "m1024" to "m0". The list is
  // then one over the limit and also holds a repeated id, yet the count is what gets reported.
  json::Value with_duplicate = copies("ControlPlaneResultsV3__Control", 1025, "control_id");
  with_duplicate.as_array()[1024].set("control_id", S("m0"));
  // The ids stay distinct here, and only the last title is broken. That element lies beyond the
  // 1024 allowed, so its title error shows that the whole list is read before its length is
  // judged.
  json::Value bad_last = copies("ControlPlaneResultsV3__Control", 1025, "control_id");
  bad_last.as_array()[1024].set("title", S(""));

  // The array form fills members by position. In `[[], []]` the first empty array is taken as the
  // determination, which fails at length 0 because `decision` is required. `[]` reports length 1
  // and not 0, since the optional determination may run out and the required `controls` in second
  // place is the first to fail. When both lists are wrong, `controls` is reported because it is
  // declared first.
  expect_reads<ControlPlaneResultsV3>({
      {J(R"({"controls":[],"drift_actions":[]})"), "<ok>"},
      {J(R"({"determination":null,"controls":[],"drift_actions":[],"accounting":null})"), "<ok>"},
      {J("{}"), "missing field `controls`"},
      {J(R"({"controls":[]})"), "missing field `drift_actions`"},
      {cpr({{"controls", json::Value()}}), "invalid type: null, expected a sequence"},
      {cpr({{"controls", json::Value::array({control, control})}}), "controls must be unique"},
      {cpr({{"controls", json::Value::array({control, same_id_other_stage, other_case})}}), "<ok>"},
      {cpr({{"controls", copies("ControlPlaneResultsV3__Control", 1024, "control_id")}}), "<ok>"},
      {cpr({{"controls", copies("ControlPlaneResultsV3__Control", 1025, "control_id")}}),
       "controls violates max_items"},
      {cpr({{"controls", with_duplicate}}), "controls violates max_items"},  // the count before uniqueness
      {cpr({{"controls", bad_last}}), "title violates min_length"},          // elements before the list
      {cpr({{"controls", json::Value::array({control, control})},
            {"drift_actions", copies("ControlPlaneResultsV3__DriftAction", 1025)}}),
       "controls must be unique"},
      {cpr({{"drift_actions", copies("ControlPlaneResultsV3__DriftAction", 1024)}}), "<ok>"},  // repeats allowed
      {cpr({{"drift_actions", copies("ControlPlaneResultsV3__DriftAction", 1025)}}),
       "drift_actions violates max_items"},
      {J(R"([null, [], []])"), "<ok>"},
      {J(R"([[], []])"), "invalid length 0, expected struct ControlPlaneResultsV3__Determination with 2 elements"},
      {J("[]"), "invalid length 1, expected struct ControlPlaneResultsV3Unchecked with 4 elements"},
      {J(R"({"controls":[],"drift_actions":[],"x":1})"),
       "unknown field `x`, expected one of `determination`, `controls`, `drift_actions`, `accounting`"},
  });
  // The input lists its members in reverse and has a null `accounting`. The written text must
  // follow the declared order and leave the null out.
  auto minimal = ControlPlaneResultsV3::read_from_value(J(R"({"accounting":null,"drift_actions":[],"controls":[]})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(text_of(ControlPlaneResultsV3::to_value(*minimal)), R"({"controls":[],"drift_actions":[]})");
}

// Only `decision` is required, so `["refuse"]` is complete while `[]` fails at length 0. A variant
// may also be written as an object with one key and a null value, as in `{"block":null}`, and
// matching is case-sensitive.
TEST(ControlPlaneResultsV3Determination, Reading) {
  const std::string decisions = "one of `allow`, `flag`, `block`, `refuse`, `throttle`";
  expect_reads<ControlPlaneResultsV3_Determination>({
      {J(R"({"decision":"allow"})"), "<ok>"},
      {J(R"({"decision":"allow","delivery":null})"), "<ok>"},
      {J(R"({"delivery":"released"})"), "missing field `decision`"},
      {J(R"({"decision":"Allow"})"), "unknown variant `Allow`, expected " + decisions},
      {J(R"({"decision":{"block":null}})"), "<ok>"},
      {J(R"({"decision":"allow","delivery":"lost"})"),
       "unknown variant `lost`, expected one of `released`, `modified`, `withheld`, `partial`, `failed`"},
      {J(R"(["refuse"])"), "<ok>"},
      {J("[]"), "invalid length 0, expected struct ControlPlaneResultsV3__Determination with 2 elements"},
      {J(R"(["refuse", "failed", 1])"), "invalid length 3, expected fewer elements in array"},
      {J("true"), "invalid type: boolean `true`, expected struct ControlPlaneResultsV3__Determination"},
  });
  // Read from the array form, the record is still written as an object with member names, and the
  // absent `delivery` is left out instead of written as null.
  auto d = ControlPlaneResultsV3_Determination::read_from_value(J(R"(["refuse"])"));
  ASSERT_TRUE(d);
  EXPECT_EQ(text_of(ControlPlaneResultsV3_Determination::to_value(*d)), R"({"decision":"refuse"})");
}

// A gap accepts the stage `pipeline`, which a control rejects, so the two stage types cannot be
// swapped. Errors over two variants read "`control` or `drift`", while longer sets are introduced
// by "one of"; adding a third variant therefore changes the expected text.
TEST(ControlPlaneResultsV3AccountingAndGaps, Checks) {
  const Fixture gap{"ControlPlaneResultsV3__Gap"};
  expect_reads<ControlPlaneResultsV3_Gap>({
      {J(R"({"kind":"drift","id":"x","stage":"pipeline","reason_code":"metric_unavailable"})"), "<ok>"},
      {gap({{"kind", S("controls")}}), "unknown variant `controls`, expected `control` or `drift`"},
      {gap({{"stage", S("review")}}), "unknown variant `review`, expected one of `input`, `output`, `pipeline`"},
      {gap({{"id", S("")}}), "id violates min_length"},
      {gap({{"id", S("9x")}}), "id violates character_class identifier"},
      {gap({{"reason_code", S(repeat("r", 128))}}), "<ok>"},
      {gap({{"reason_code", S(repeat("r", 129))}}), "reason_code violates max_length"},
      {gap({{"id", S("")}, {"reason_code", S("")}}), "id violates min_length"},
      {gap({{"stage", removed}, {"reason_code", removed}}), "missing field `stage`"},
      {J(R"(["control", "c"])"),
       "invalid length 2, expected struct ControlPlaneResultsV3__GapUnchecked with 4 elements"},
  });
  // The 1024 gaps are identical copies, so this list has a limit but no uniqueness rule. An
  // element of the wrong type fails with the message of the gap reader and not of the list.
  expect_reads<ControlPlaneResultsV3_Accounting>({
      {J("{}"), "missing field `gaps`"},
      {J(R"({"gaps":[]})"), "<ok>"},
      {J(R"({"gaps":[1]})"), "invalid type: number, expected struct ControlPlaneResultsV3__GapUnchecked"},
      {json::Value::object({{"gaps", copies("ControlPlaneResultsV3__Gap", 1024)}}), "<ok>"},
      {json::Value::object({{"gaps", copies("ControlPlaneResultsV3__Gap", 1025)}}), "gaps violates max_items"},
      {J("[]"), "invalid length 0, expected struct ControlPlaneResultsV3__AccountingUnchecked with 1 element"},
  });
}

// `title` takes free text and its limit counts characters: 160 two-byte letters are 320 bytes and
// still pass. `control_id` and `error` are identifiers, so "timed out" fails on its space.
TEST(ControlPlaneResultsV3Control, ChecksAndForms) {
  const Fixture control{"ControlPlaneResultsV3__Control"};
  // These are the six required members; the other five of the eleven are optional. They stand in
  // written order because the end of this test compares the output with this text.
  const json::Value minimal = J(
      R"({"control_id":"c","title":"T","stage":"input","execution_source":"local","status":"forward","findings":[]})");
  // Exactly at the limit and one above it, to pin the boundary from both sides.
  json::Value findings_4096 = copies("ControlPlaneResultsV3__Finding", 4096);
  json::Value findings_4097 = copies("ControlPlaneResultsV3__Finding", 4097);
  // Too long by one and with an empty label at index 10. The label error wins because elements are
  // checked as they are read, before the list itself.
  json::Value findings_bad = copies("ControlPlaneResultsV3__Finding", 4097);
  findings_bad.as_array()[10].set("label", S(""));
  // The sixth array position holds an optional number and the seventh the required `findings`.
  // With five elements the sixth counts as absent and reading stops at the seventh, hence "invalid
  // length 6". An empty list placed sixth is read as the number and fails, while null there lets
  // `findings` follow.
  expect_reads<ControlPlaneResultsV3_Control>({
      {minimal, "<ok>"},
      {control({{"stage", removed}}), "missing field `stage`"},
      {control({{"status", removed}, {"findings", removed}}), "missing field `status`"},
      {control({{"control_id", S(repeat("c", 128))}}), "<ok>"},
      {control({{"control_id", S(repeat("c", 129))}}), "control_id violates max_length"},
      {control({{"control_id", S("1c")}}), "control_id violates character_class identifier"},
      {control({{"control_id", S("c d")}}), "control_id violates character_class identifier"},
      {control({{"title", S("Toxicity & harassment (v3): 100% <checked>!")}}), "<ok>"},
      {control({{"title", S(repeat("t", 160))}}), "<ok>"},
      {control({{"title", S(repeat("\xc3\xa9", 160))}}), "<ok>"},
      {control({{"title", S(repeat("t", 161))}}), "title violates max_length"},
      {control({{"title", S("")}}), "title violates min_length"},
      {control({{"error", S("")}}), "error violates min_length"},
      {control({{"error", json::Value()}}), "<ok>"},
      {control({{"control_id", S("")}, {"error", S("")}}), "control_id violates min_length"},
      {control({{"error", S("timed out")}}), "error violates character_class identifier"},
      {control({{"review_priority", S(repeat("p", 129))}}), "review_priority violates max_length"},
      {control({{"review_priority", S("")}}), "review_priority violates min_length"},
      {control({{"status", S("error")}}), "<ok>"},  // no `error` text needed here
      {control({{"status", S("blocked")}}),
       "unknown variant `blocked`, expected one of `forward`, `flag`, `block`, `error`"},
      {control({{"stage", S("pipeline")}}), "unknown variant `pipeline`, expected `input` or `output`"},
      {control({{"execution_source", S("edge")}}), "unknown variant `edge`, expected `local` or `remote`"},
      {control({{"score", J("1")}}), "<ok>"},
      {control({{"score", J("-3.5")}, {"review_threshold", J("7")}}), "<ok>"},  // no range
      {control({{"score", S("0.5")}}), "invalid type: string \"0.5\", expected f64"},
      {control({{"triggers_review", S("true")}}), "invalid type: string \"true\", expected a boolean"},
      {control({{"findings", findings_4096}}), "<ok>"},
      {control({{"findings", findings_4097}}), "findings violates max_items"},
      {control({{"findings", findings_bad}}), "label violates min_length"},
      {array_form<ControlPlaneResultsV3_ControlUnchecked>(control({})), "<ok>"},
      {array_form<ControlPlaneResultsV3_ControlUnchecked>(control({}), 5),
       "invalid length 6, expected struct ControlPlaneResultsV3__ControlUnchecked with 11 elements"},
      {J(R"(["c", "T", "input", "local", "forward", []])"), "invalid type: sequence, expected f64"},
      {J(R"(["c", "T", "input", "local", "forward", null, []])"), "<ok>"},
  });

  // The score is held as a floating-point number, so an integer 1 comes back as 1.0. Text equality
  // after a round trip therefore does not hold for whole scores given as integers.
  auto one = ControlPlaneResultsV3_Control::read_from_value(control({{"score", J("1")}}));
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(json::write_compact(*ControlPlaneResultsV3_Control::to_value(*one)->find("score")), "1.0");
  auto six = ControlPlaneResultsV3_Control::read_from_value(minimal);
  ASSERT_TRUE(six);
  EXPECT_EQ(text_of(ControlPlaneResultsV3_Control::to_value(*six)), json::write_compact(minimal));
}

// Confidence runs from 0 to 1 with both ends allowed. -0.0 passes because it compares equal to 0,
// and 1.0000000000000000001 passes because the nearest double is exactly 1. Only `label` is
// required, so `["label"]` is a full array form.
TEST(ControlPlaneResultsV3Finding, ChecksAndForms) {
  const Fixture finding{"ControlPlaneResultsV3__Finding"};
  expect_reads<ControlPlaneResultsV3_Finding>({
      {finding({{"label", S("")}}), "label violates min_length"},
      {finding({{"label", S("1x")}}), "label violates character_class identifier"},
      {finding({{"confidence", J("0")}}), "<ok>"},
      {finding({{"confidence", J("1")}}), "<ok>"},
      {finding({{"confidence", J("-0.0")}}), "<ok>"},
      {finding({{"confidence", J("1.0000000000000000001")}}), "<ok>"},
      {finding({{"confidence", J("-0.5")}}), "confidence violates minimum"},
      {finding({{"confidence", J("1.5")}}), "confidence violates maximum"},
      {finding({{"confidence", J("-1e400")}}), "<ok>"},  // infinite: written as null, so unchecked
      {finding({{"byte_start", J("12")}}), "invalid type: number, expected a string"},
      {finding({{"byte_start", S("012")}}), R"(value "012" is not a canonical decimal u64 string)"},
      {finding({{"byte_start", removed}, {"byte_end", S("3")}}), "<ok>"},
      {finding({{"byte_start", S("9")}, {"byte_end", S("3")}}), "<ok>"},  // spans are the verifier's
      {J(R"(["label"])"), "<ok>"},
      {J("[]"), "invalid length 0, expected struct ControlPlaneResultsV3__FindingUnchecked with 4 elements"},
  });
  // The offset precedes the label in the input but follows it in the output, and it stays a
  // decimal string instead of turning into a number.
  auto span = ControlPlaneResultsV3_Finding::read_from_value(J(R"({"byte_start":"12","label":"x"})"));
  ASSERT_TRUE(span);
  EXPECT_EQ(text_of(ControlPlaneResultsV3_Finding::to_value(*span)), R"({"label":"x","byte_start":"12"})");
}

// All four members are required, so an array of three fails at length 3. In the accented case, "t"
// plus 127 two-byte letters is 128 characters but 255 bytes, and the expected error is the
// character class, not the length.
TEST(ControlPlaneResultsV3DriftAction, ChecksAndForms) {
  const Fixture drift{"ControlPlaneResultsV3__DriftAction"};
  const json::Value fixture = record_fixture("ControlPlaneResultsV3__DriftAction");
  // With several members missing, the first in declared order is named: `stage` when `action` is
  // gone too, and `metric_id` when only `stage` is given.
  expect_reads<ControlPlaneResultsV3_DriftAction>({
      {drift({{"stage", S("pipeline")}}), "<ok>"},
      {drift({{"stage", S("Input")}}), "unknown variant `Input`, expected one of `input`, `output`, `pipeline`"},
      {drift({{"stage", removed}, {"action", removed}}), "missing field `stage`"},
      {J(R"({"stage":"input"})"), "missing field `metric_id`"},
      {drift({{"metric_id", S("")}}), "metric_id violates min_length"},
      {drift({{"trigger_event_id", S("t" + repeat("\xc3\xa9", 127))}}),
       "trigger_event_id violates character_class identifier"},
      {drift({{"trigger_event_id", S(repeat("t", 128))}}), "<ok>"},
      {drift({{"trigger_event_id", S(repeat("t", 129))}}), "trigger_event_id violates max_length"},
      {drift({{"action", S("a/b")}}), "action violates character_class identifier"},
      {drift({{"action", S("1a")}}), "action violates character_class identifier"},
      {drift({{"metric_id", S("")}, {"action", S("1a")}}), "metric_id violates min_length"},
      {drift({{"trigger_event_id", J("1")}}), "invalid type: number, expected a string"},
      {array_form<ControlPlaneResultsV3_DriftActionUnchecked>(fixture), "<ok>"},
      {array_form<ControlPlaneResultsV3_DriftActionUnchecked>(fixture, 3),
       "invalid length 3, expected struct ControlPlaneResultsV3__DriftActionUnchecked with 4 elements"},
  });
}

}  // namespace
}  // namespace varnel::schemas::test
