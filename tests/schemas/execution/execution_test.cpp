// The execution stage: the tag, each stage's members with their pinned texts and enumerations, and the
// written form with `stage` first. Read as the control reader hands it over, straight from its value.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "schemas/execution/execution.h"
#include "schemas/json_literal.h"
#include "schemas/record_forms.h"

namespace varnel::schemas::test {
namespace {

// The fixtures from here to `kRole` are pieces of JSON that the stage builders splice in
// unchanged. WrittenForm compares the writer's compact text against `kChannels`, `kAdvisory` and
// `kRole`, so those three must hold no spaces and keep their members in written order, or that
// test fails although the writer is right.
const std::string kChannels = R"({"channels":["input"]})";
// Actions as the two inline stages take them. Human review refuses this same text at `block`,
// which one of the rows in Stages relies on.
const std::string kInline = R"({"by_channel":[{"channel":"input","action_intents":["block","flag","observe"],)"
                            R"("runtime_actions":["block","flag","observe"]}]})";
// Actions for human review, where the intent `hold_for_review` goes with the runtime action
// `hold_for_decision`.
const std::string kReview = R"({"by_channel":[{"channel":"input","action_intents":["hold_for_review"],)"
                            R"("runtime_actions":["hold_for_decision"]}]})";
// Actions that only flag and observe, shared by the judge and the attestation stage.
const std::string kAdvisory =
    R"({"by_channel":[{"channel":"input","action_intents":["flag"],"runtime_actions":["observe"]}]})";
// The two digests use different letters so that a reader or writer that swapped them would show up
// in the text compared by WrittenForm.
const std::string kRole = R"({"model_catalog_sha256":")" + std::string(64, 'a') +
                          R"(","model_role":"judge",)"
                          R"("minimum_model_io_contract_sha256":")" +
                          std::string(64, 'b') + R"(","minimum_model_manifest_version":"1"})";

// A stage object: `stage` followed by the given members.
std::string stage(const std::string& word, const std::string& members) {
  // `members` must be empty or begin with a comma, because it follows the closing quote of the
  // stage word directly. For example, stage("human_review", "") gives {"stage":"human_review"}.
  // Nothing is escaped, so `word` must be plain text.
  return R"({"stage":")" + word + "\"" + members + "}";
}
// Both arguments are JSON texts, with their quotes included, so that a case can also pass a number
// such as 1 or a map such as {"fail_closed":null}. The defaults give a stage that reads without
// error.
std::string deterministic(const std::string& execution_class = R"("inline_cheap")",
                          const std::string& unavailable = R"("fail_closed")") {
  // The text begins with a comma to fit stage(). A caller that wants these members at the front of
  // an object drops that comma with substr(1).
  return R"(,"channels":)" + kChannels + R"(,"execution_class":)" + execution_class + R"(,"actions":)" + kInline +
         R"(,"unavailable_behavior":)" + unavailable;
}
// Takes JSON texts as deterministic() does, but has no defaults: this stage accepts two execution
// classes and two unavailable behaviors, so each case names both.
std::string judge(const std::string& execution_class, const std::string& unavailable) {
  return R"(,"channels":)" + kChannels + R"(,"execution_class":)" + execution_class + R"(,"actions":)" + kAdvisory +
         R"(,"required_model_role":)" + kRole + R"(,"unavailable_behavior":)" + unavailable;
}

// The reader's list of stage words, in the order its message prints them. A stage added to the
// reader changes this text too.
const std::string kStages =
    "one of `inline_deterministic`, `inline_local_model`, `asynchronous_judge`, `human_review`, `external_attestation`";
// `stage` is not in the list: by the time a stage's members are read the tag has been taken out,
// so the message names only what may stand beside it.
const std::string kFour = "one of `channels`, `execution_class`, `actions`, `unavailable_behavior`";
const std::string kFive =
    "one of `channels`, `execution_class`, `actions`, `required_model_role`, `unavailable_behavior`";

// Written out by hand because judge() would put `kAdvisory` where this stage needs the inline
// actions, and deterministic() has no model role.
const std::string kLocal = R"(,"channels":)" + kChannels + R"(,"execution_class":"inline_model","actions":)" + kInline +
                           R"(,"required_model_role":)" + kRole + R"(,"unavailable_behavior":"fail_closed")";
// `external` is the one class this stage accepts; the rows with `inline_cheap` and `External` show
// the pinned text being compared exactly, case included.
const std::string kReviewMembers = R"(,"channels":)" + kChannels + R"(,"execution_class":"external","actions":)" +
                                   kReview + R"(,"unavailable_behavior":"fail_closed")";
// The same class as human review, but with advisory actions and the visible degrade in place of
// the closed failure.
const std::string kAttestation = R"(,"channels":)" + kChannels + R"(,"execution_class":"external","actions":)" +
                                 kAdvisory + R"(,"unavailable_behavior":"degrade_visible")";

// A row passes only if the first failure in document order is the one reported. Human review given
// the deterministic members breaks two rules, the class `inline_cheap` and the action `block`; the
// class stands earlier, so its message wins. With `actions` alone the message is about `block` and
// not the missing `channels`, because members are read before missing ones are looked for.
TEST(Execution, Stages) {
  // Pinned members and enumerations read differently. A pinned member must be a string, so
  // {"fail_closed":null} is refused as a map in the deterministic stage. The judge's enumerations
  // take a bare word or a map with a single key whose content is null or {}, so {"fail_closed":{}}
  // reads there, while {"sampled":1} fails on its content.
  const std::pair<std::string, std::string> cases[] = {
      {stage("inline_deterministic", deterministic()), "<ok>"},
      {stage("inline_local_model", kLocal), "<ok>"},
      {stage("asynchronous_judge", judge(R"("sampled")", R"("degrade_visible")")), "<ok>"},
      {stage("asynchronous_judge", judge(R"("background_model")", R"("fail_closed")")), "<ok>"},
      {stage("asynchronous_judge", judge(R"({"sampled":null})", R"({"fail_closed":{}})")), "<ok>"},
      {stage("human_review", kReviewMembers), "<ok>"},
      {stage("external_attestation", kAttestation), "<ok>"},
      // `stage` may stand anywhere.
      {"{" + deterministic().substr(1) + R"(,"stage":"inline_deterministic"})", "<ok>"},
      {stage("inline_deterministic", deterministic() + R"(,"required_model_role":)" + kRole),
       "unknown field `required_model_role`, expected " + kFour},
      {stage("inline_local_model", deterministic(R"("inline_model")")), "missing field `required_model_role`"},
      {stage("asynchronous_judge", R"(,"channels":)" + kChannels + R"(,"execution_class":"sampled","actions":)" +
                                       kAdvisory + R"(,"unavailable_behavior":"fail_closed")"),
       "missing field `required_model_role`"},
      {stage("human_review", deterministic(R"("inline_cheap")")),
       R"(value "inline_cheap" must equal pinned literal "external")"},
      {stage("human_review", deterministic(R"("External")")),
       R"(value "External" must equal pinned literal "external")"},
      {stage("asynchronous_judge", judge(R"("external")", R"("fail_closed")")),
       "unknown variant `external`, expected `background_model` or `sampled`"},
      {stage("asynchronous_judge", judge(R"({"nope":1})", R"("fail_closed")")),
       "unknown variant `nope`, expected `background_model` or `sampled`"},
      {stage("asynchronous_judge", judge(R"({"sampled":1})", R"("fail_closed")")),
       "invalid type: integer `1`, expected unit"},
      {stage("asynchronous_judge", judge(R"("sampled")", R"("fail_open")")),
       "unknown variant `fail_open`, expected `fail_closed` or `degrade_visible`"},
      {stage("asynchronous_judge", judge("7", R"("fail_closed")")),
       "invalid type: integer `7`, expected string or map"},
      {stage("inline_deterministic", deterministic(R"("inline_cheap")", R"("degrade_visible")")),
       R"(value "degrade_visible" must equal pinned literal "fail_closed")"},
      {stage("inline_deterministic", deterministic(R"("inline_cheap")", R"({"fail_closed":null})")),
       "invalid type: map, expected a string"},
      {stage("inline_deterministic", deterministic("1")), "invalid type: integer `1`, expected a string"},
      {stage("human_review", R"(,"actions":)" + kInline),
       "unknown variant `block`, expected one of `flag`, `hold_for_review`, `observe`"},
      {"{}", "missing field `stage`"},
      {"[]", "missing field `stage`"},
      {R"({"stage":"human_review"})", "missing field `channels`"},
      {R"({"stage":3})", "invalid type: number, expected variant identifier"},
      {R"({"stage":"Human_review"})", "unknown variant `Human_review`, expected " + kStages},
      {R"({"x":1,"stage":"nope","channels":null})", "unknown variant `nope`, expected " + kStages},
      {"null", "invalid type: null, expected internally tagged enum ControlCatalogV1__Execution"},
      {"5", "invalid type: number, expected internally tagged enum ControlCatalogV1__Execution"},
      // Members in document order: an unknown member before a bad channel set is reported, after it not.
      {R"({"stage":"inline_deterministic","x":1,"channels":{"channels":[]}})", "unknown field `x`, expected " + kFour},
      {R"({"stage":"inline_deterministic","channels":{"channels":[]},"x":1})", "list must contain at least one item"},
  };
  // The cut to 160 characters shortens only the text printed on failure; the whole input is read
  // and the whole message compared.
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read<ControlCatalogV1_Execution>(json), expected) << json.substr(0, 160);
}

// The judge's class is given as a map here, and WrittenForm shows such a map coming out as the
// bare word. So that row covers a record whose written text differs from the text it was read
// from.
TEST(Execution, EveryStageRoundTrips) {
  // One row for each of the five stages, so a new stage needs a row here as well as in Stages.
  const std::string stages[] = {
      stage("inline_deterministic", deterministic()),
      stage("inline_local_model", kLocal),
      stage("asynchronous_judge", judge(R"({"background_model":null})", R"("fail_closed")")),
      stage("human_review", kReviewMembers),
      stage("external_attestation", kAttestation),
  };
  for (const std::string& s : stages) expect_round_trip<ControlCatalogV1_Execution>(J(s));
}

// In the array form the tag is the first element and the stage's members follow by position, in
// declared order. The counts in the length messages leave the tag out.
TEST(Execution, ArrayForm) {
  // Has neither an opening nor a closing bracket, so that the cases below can put the tag in front
  // and add a further element behind.
  const std::string members = kChannels + R"(,"inline_cheap",)" + kInline + R"(,"fail_closed")";
  auto from_array = ControlCatalogV1_Execution::read_from_value(J(R"(["inline_deterministic",)" + members + "]"));
  auto from_object = ControlCatalogV1_Execution::read_from_value(J(stage("inline_deterministic", deterministic())));
  // Both results are dereferenced next, so the test must stop here if either read failed.
  ASSERT_TRUE(from_array && from_object);
  EXPECT_TRUE(*from_array == *from_object);
  // Four elements in all, but the message says 3: the tag is not counted, and
  // `unavailable_behavior` is the one left off.
  EXPECT_EQ(
      read<ControlCatalogV1_Execution>(R"(["inline_deterministic",)" + kChannels + R"(,"inline_cheap",)" + kInline +
                                       "]"),
      "invalid length 3, expected struct variant ControlCatalogV1__Execution::InlineDeterministic with 4 elements");
  // The tag, four good members and one more give length 5 against 4. The wording differs from the
  // one for too few elements.
  EXPECT_EQ(read<ControlCatalogV1_Execution>(R"(["inline_deterministic",)" + members + ",1]"),
            "invalid length 5, expected 4 elements in sequence");
  // The tag alone leaves nothing for the members, hence length 0. The judge expects 5 elements
  // where the deterministic stage expects 4, since it also carries the model role.
  EXPECT_EQ(read<ControlCatalogV1_Execution>(R"(["asynchronous_judge"])"),
            "invalid length 0, expected struct variant ControlCatalogV1__Execution::AsynchronousJudge with 5 elements");
}

// `stage` first, then the stage's members in declared order, nothing omitted; written again it reads to
// the same record.
TEST(Execution, WrittenForm) {
  // The tag is put last on purpose: a writer that merely kept the order of the input would write
  // `stage` at the end and fail the check on the names.
  auto det = ControlCatalogV1_Execution::read_from_value(
      J("{" + deterministic().substr(1) + R"(,"stage":"inline_deterministic"})"));
  ASSERT_TRUE(det);
  const Written det_form = ControlCatalogV1_Execution::to_value(*det);
  ASSERT_TRUE(det_form);
  // Compares names and their order only; the values are covered by the full text of the judge
  // below.
  EXPECT_EQ(member_names(det_form),
            (std::vector<std::string>{"stage", "channels", "execution_class", "actions", "unavailable_behavior"}));

  // The class goes in as the map {"sampled":null} and must come out as "sampled", so both
  // spellings of a word give one written form.
  auto judged = ControlCatalogV1_Execution::read_from_value(
      J(stage("asynchronous_judge", judge(R"({"sampled":null})", R"("degrade_visible")"))));
  ASSERT_TRUE(judged);
  const Written judged_form = ControlCatalogV1_Execution::to_value(*judged);
  ASSERT_TRUE(judged_form);
  EXPECT_EQ(text_of(judged_form),
            R"({"stage":"asynchronous_judge","channels":)" + kChannels + R"(,"execution_class":"sampled","actions":)" +
                kAdvisory + R"(,"required_model_role":)" + kRole + R"(,"unavailable_behavior":"degrade_visible"})");
  // Reads the written value directly, without passing through text, so the writer's own value must
  // be of the kinds the reader accepts.
  auto again = ControlCatalogV1_Execution::read_from_value(*judged_form);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *judged);
}

}  // namespace
}  // namespace varnel::schemas::test
