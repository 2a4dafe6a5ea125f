// Entitlement grants and their eight kinds of subject. Subjects reach the program only inside a grant,
// whose variant reads them from held members, so most subject cases are read through a grant.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/edit_cases.h"
#include "schemas/entitlement/entitlement_grant_v1.h"

namespace varnel::schemas::test {
namespace {

// The JSON quotes are part of the constant, because it is spliced into JSON text as it stands.
const std::string kFrom = R"("2024-01-01T00:00:00.000000Z")";
// One year after kFrom. The window needs its start strictly before its end, so these two always
// make a valid one.
const std::string kUntil = R"("2025-01-01T00:00:00.000000Z")";
// The reader's messages list the kinds in this exact order, and the rows compare whole messages,
// so the order here matters as much as the names.
const std::string kGrantKinds =
    "one of `control`, `control_action`, `drift_recipe`, `evidence_policy`, `evaluation_policy`, `model_role`, "
    "`model_manifest`, `model_pack`";

// Builds a grant as JSON text, which lets a row give the subject any form. The kind is quoted
// here, but the subject and id are inserted as they are and must already be valid JSON: a subject
// of null gives "subject":null, and an id needs its own quotes, as the default has.
std::string grant(const std::string& kind, const std::string& subject, const std::string& id = R"("grant-1")") {
  // The tag is written first and the window is valid, so with the default id a case can fail only
  // through its kind or its subject.
  return R"({"kind":")" + kind + R"(","grant_id":)" + id + R"(,"valid_from":)" + kFrom + R"(,"valid_until":)" + kUntil +
         R"(,"subject":)" + subject + "}";
}

// Gives "<ok>" when the whole grant reads, otherwise the reader's message, which for a bad subject
// is the subject's own.
std::string read_grant(const std::string& json) { return message_of(EntitlementGrantV1::read_from_value(J(json))); }

// The tag may stand anywhere in an object but must come first in an array. It is settled before
// the other members: an unknown kind is reported even when grant_id is a number. Array lengths are
// counted without the tag, so a lone "model_role" has length 0, and five elements after it give
// length 5. The subject is checked before surplus elements are counted, so an empty model role
// wins over an extra element.
TEST(EntitlementGrantV1, TagAndMembers) {
  // The smallest subject that a control grant accepts.
  const std::string control = R"({"control_id":"c"})";
  // Has neither braces nor the tag, so a row can put the tag before or after the members. The row
  // with the tag in the middle has to spell them out. Members read after the tag are held values,
  // whose messages give the number itself, as in "integer `5`", where a grant that is just 7 is
  // called only "number".
  const std::string members =
      R"("grant_id":"grant-1","valid_from":)" + kFrom + R"(,"valid_until":)" + kUntil + R"(,"subject":)" + control;
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"control",)" + members + "}", "<ok>"},
      {"{" + members + R"(,"kind":"control"})", "<ok>"},
      {R"({"grant_id":"grant-1","kind":"control","valid_from":)" + kFrom + R"(,"valid_until":)" + kUntil +
           R"(,"subject":)" + control + "}",
       "<ok>"},
      {R"(["control","grant-1",)" + kFrom + "," + kUntil + "," + control + "]", "<ok>"},
      {"{" + members + "}", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind":"Control",)" + members + "}", "unknown variant `Control`, expected " + kGrantKinds},
      {R"({"kind":"controls",)" + members + "}", "unknown variant `controls`, expected " + kGrantKinds},
      {R"({"kind":"nope","grant_id":5})", "unknown variant `nope`, expected " + kGrantKinds},
      {R"({"kind":3})", "invalid type: number, expected variant identifier"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier"},
      {R"({"kind":[]})", "invalid type: sequence, expected variant identifier"},
      {R"({"kind":{"control":null}})", "invalid type: map, expected variant identifier"},
      {R"({"kind":"control",)" + members + R"(,"note":"n"})",
       "unknown field `note`, expected one of `grant_id`, `valid_from`, `valid_until`, `subject`"},
      {R"({"kind":"control","note":"n"})",
       "unknown field `note`, expected one of `grant_id`, `valid_from`, `valid_until`, `subject`"},
      {R"({"kind":"control","grant_id":"grant-1","valid_from":)" + kFrom + R"(,"subject":)" + control + "}",
       "missing field `valid_until`"},
      {R"({"kind":"control","valid_from":)" + kFrom + R"(,"valid_until":)" + kUntil + "}", "missing field `grant_id`"},
      {R"(["model_role"])", "invalid length 0, expected struct variant EntitlementGrantV1Unchecked::ModelRole with 4 elements"},
      {R"(["model_role","grant-1",)" + kFrom + "," + kUntil + "]",
       "invalid length 3, expected struct variant EntitlementGrantV1Unchecked::ModelRole with 4 elements"},
      {R"(["model_role","grant-1",)" + kFrom + "," + kUntil + R"(,{"model_role":"r"},1])",
       "invalid length 5, expected 4 elements in sequence"},
      {R"(["model_role","grant-1",)" + kFrom + "," + kUntil + R"(,{"model_role":""},1])", "model_role violates min_length"},
      {R"({"kind":"control","grant_id":5})", "invalid type: integer `5`, expected a string"},
      {"7", "invalid type: number, expected internally tagged enum EntitlementGrantV1Unchecked"},
      {R"({"kind":"drift_recipe","subject":"x"})",
       R"(invalid type: string "x", expected struct EntitlementGrantV1__EntitlementGrantDriftRecipeSubjectUnchecked)"},
  };
  // clang-format on
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_grant(json), expected) << json;
}

// The window is half a check of form and half of order: each time must match the pattern, and then
// valid_from must be less than valid_until. Equal times fail, and a start one microsecond earlier
// passes.
TEST(EntitlementGrantV1, ChecksAndWindow) {
  // An id needs 4 to 128 characters, and both lengths are tried on each side of the limit.
  const std::string kId = "grant_id violates ";
  // Begins with the quote that closes the refused value, so each row gives the message up to the
  // end of that value and appends this. The pattern fixes only digits and separators: month 13,
  // day 45 and hour 99 match it, and that row still reads because 2024 is below 2025. Five or
  // seven fraction digits, a space for the T, a small z or a comma do not match.
  const std::string kIso =
      R"(" does not match ADR-0004 regex ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
  // Turns plain text into a JSON string. Its parameter hides the helper function of the same name
  // inside the body.
  const auto id = [](const std::string& text) { return json::Value::string(text); };
  // The fixture's valid_until is the start of 2025, which is why a valid_from of that moment fails
  // and 23:59:59.999999 on the day before reads. Four two-byte letters count as four characters,
  // so they pass min_length and fail the class. A valid_until in 2023 fails the same comparison
  // from the other side.
  expect_edit_cases<EntitlementGrantV1>(
      "EntitlementGrantV1",
      {
          {{}, "<ok>"},
          {{{"grant_id", id("abc")}}, kId + "min_length"},
          {{{"grant_id", id("")}}, kId + "min_length"},
          {{{"grant_id", id("abcd")}}, "<ok>"},
          {{{"grant_id", id(std::string(128, 'g'))}}, "<ok>"},
          {{{"grant_id", id(std::string(129, 'g'))}}, kId + "max_length"},
          {{{"grant_id", id("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")}}, kId + "character_class identifier"},
          {{{"grant_id", id("1abc")}}, kId + "character_class identifier"},
          {{{"grant_id", id("ab cd")}}, kId + "character_class identifier"},
          {{{"grant_id", id("ab/cd")}}, kId + "character_class identifier"},
          {{{"grant_id", id("a-.:_")}}, "<ok>"},
          {{{"grant_id", J("null")}}, "invalid type: null, expected a string"},
          {{{"valid_from", J(R"("2025-01-01T00:00:00.000000Z")")}}, "Lorim invariant less_than failed"},
          {{{"valid_from", J(R"("2024-12-31T23:59:59.999999Z")")}}, "<ok>"},
          {{{"valid_from", J(R"("1999-12-31T23:59:59.999999Z")")}}, "<ok>"},
          {{{"valid_until", J(R"("2023-12-31T23:59:59.999999Z")")}}, "Lorim invariant less_than failed"},
          {{{"valid_from", J(R"("2024-13-45T99:99:99.000000Z")")}}, "<ok>"},
          {{{"valid_from", J(R"("2024-01-01T00:00:00.00000Z")")}},
           R"(iso_micros value "2024-01-01T00:00:00.00000Z)" + kIso},
          {{{"valid_from", J(R"("2024-01-01T00:00:00.0000000Z")")}},
           R"(iso_micros value "2024-01-01T00:00:00.0000000Z)" + kIso},
          {{{"valid_from", J(R"("2024-01-01 00:00:00.000000Z")")}},
           R"(iso_micros value "2024-01-01 00:00:00.000000Z)" + kIso},
          {{{"valid_from", J(R"("2024-01-01T00:00:00.000000z")")}},
           R"(iso_micros value "2024-01-01T00:00:00.000000z)" + kIso},
          {{{"valid_from", J(R"("2024-01-01T00:00:00,000000Z")")}},
           R"(iso_micros value "2024-01-01T00:00:00,000000Z)" + kIso},
          // The subject is validated while the grant is read, before the grant's own checks.
          {{{"subject.control_id", id("")}, {"grant_id", id("g")}}, "control_id violates min_length"},
      });

  // Evidence and evaluation policy grants differ only in their tag.
  auto evidence = EntitlementGrantV1::read_from_value(J(grant("evidence_policy", R"({"policy_id":"p"})")));
  auto evaluation = EntitlementGrantV1::read_from_value(J(grant("evaluation_policy", R"({"policy_id":"p"})")));
  // Both results are dereferenced below, so the test must stop if either read failed.
  ASSERT_TRUE(evidence && evaluation);
  // Kept as a changeable string because it is turned into the other kind's text further down.
  std::string written = text_of(EntitlementGrantV1::to_value(*evidence));
  // The expected text is parsed and written again so that both sides have the writer's spacing.
  EXPECT_EQ(written, json::write_compact(J(grant("evidence_policy", R"({"policy_id":"p"})"))));
  // Replaces the 8 letters of the first "evidence", which lies in the tag because the kind is
  // written first. "evidence_policy" becomes "evaluation_policy", and nothing else in the text
  // changes.
  written.replace(written.find("evidence"), 8, "evaluation");
  EXPECT_EQ(text_of(EntitlementGrantV1::to_value(*evaluation)), written);
}

// A subject is read completely before it is checked: an unknown action is reported although the
// control id is empty too, and a malformed digest comes before an empty profile id. Surplus
// elements get different words here than in a direct read, because a grant hands its subject over
// as held values.
TEST(EntitlementGrantV1, Subjects) {
  // Follows "expected " in the unknown-variant messages, whether the action came as a name or as
  // the key of an object. Names are case-sensitive, so "FLAG" is unknown. With an unknown key the
  // value is not reported: {"nope":1} fails on the name, while {"flag":1} fails on the 1.
  const std::string kActions = "one of `flag`, `block`, `hold_for_review`, `observe`, `throttle`, `redact`, `refuse`";
  // Used by the rows whose array is too short. A surplus array is reported without the struct's
  // name.
  const std::string kActionSubject = "struct EntitlementGrantV1__EntitlementGrantControlActionSubjectUnchecked";
  // A well-formed digest of 64 lowercase hex digits; the rows with 63 show that one fewer is
  // refused. The parentheses matter, since braces would make a string of two characters.
  const std::string kSha256Hex(64, 'd');
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      // The action: a name, or a one-member object whose value is null or (held) an empty object.
      {grant("control_action", R"({"control_id":"c","action":"flag"})"), "<ok>"},
      {grant("control_action", R"({"control_id":"c","action":{"flag":null}})"), "<ok>"},
      {grant("control_action", R"({"control_id":"c","action":{"flag":{}}})"), "<ok>"},
      {grant("control_action", R"({"control_id":"c","action":{"flag":1}})"), "invalid type: integer `1`, expected unit"},
      {grant("control_action", R"({"control_id":"c","action":{}})"), "invalid value: map, expected map with a single key"},
      {grant("control_action", R"({"control_id":"c","action":{"flag":null,"block":null}})"),
       "invalid value: map, expected map with a single key"},
      {grant("control_action", R"({"control_id":"c","action":"FLAG"})"), "unknown variant `FLAG`, expected " + kActions},
      {grant("control_action", R"({"control_id":"c","action":{"nope":1}})"), "unknown variant `nope`, expected " + kActions},
      {grant("control_action", R"({"control_id":"c","action":7})"), "invalid type: integer `7`, expected string or map"},
      {grant("control_action", R"({"control_id":"c","action":[]})"), "invalid type: sequence, expected string or map"},
      {grant("control_action", R"({"control_id":"c","action":null})"), "invalid type: null, expected string or map"},
      // Array forms of subjects, held: surplus elements are counted "in sequence".
      {grant("control_action", R"(["c","block"])"), "<ok>"},
      {grant("control_action", R"(["c"])"), "invalid length 1, expected " + kActionSubject + " with 2 elements"},
      {grant("control_action", "[]"), "invalid length 0, expected " + kActionSubject + " with 2 elements"},
      {grant("control_action", R"(["c","block","x"])"), "invalid length 3, expected 2 elements in sequence"},
      {grant("control", R"(["c","d"])"), "invalid length 2, expected 1 element in sequence"},
      {grant("control_action", R"({"control_id":"c"})"), "missing field `action`"},
      {grant("control_action", "{}"), "missing field `control_id`"},
      {grant("control_action", R"({"control_id":"c","kind":"x"})"),
       "unknown field `kind`, expected `control_id` or `action`"},
      // Reading comes before checks.
      {grant("control_action", R"({"control_id":"","action":"nope"})"), "unknown variant `nope`, expected " + kActions},
      {grant("model_pack", R"({"model_pack_manifest_sha256":"x","profile_id":""})"),
       R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},
      // The identifier checks.
      {grant("control", R"({"control_id":")" + std::string(128, 'c') + "\"}"), "<ok>"},
      {grant("control", R"({"control_id":")" + std::string(129, 'c') + "\"}"), "control_id violates max_length"},
      {grant("control", R"({"control_id":""})"), "control_id violates min_length"},
      {grant("control", R"({"control_id":"1c"})"), "control_id violates character_class identifier"},
      {grant("control", R"({"control_id":"c d"})"), "control_id violates character_class identifier"},
      {grant("control", R"({"control_id":"\u00e9"})"), "control_id violates character_class identifier"},
      {grant("drift_recipe", R"({"drift_recipe_id":"r."})"), "<ok>"},
      {grant("drift_recipe", R"({"drift_recipe_id":""})"), "drift_recipe_id violates min_length"},
      {grant("model_role", R"({"model_role":"-r"})"), "model_role violates character_class identifier"},
      {grant("evidence_policy", R"({"policy_id":""})"), "policy_id violates min_length"},
      {grant("evaluation_policy", R"({"policy_id":""})"), "policy_id violates min_length"},
      {grant("evidence_policy", R"("p")"),
       R"(invalid type: string "p", expected struct EntitlementGrantV1__EntitlementGrantEvidencePolicySubjectUnchecked)"},
      {grant("evaluation_policy", R"("p")"),
       R"(invalid type: string "p", expected struct EntitlementGrantV1__EntitlementGrantEvaluationPolicySubjectUnchecked)"},
      // The model pack: digest first, then the profile.
      {grant("model_pack", R"([")" + kSha256Hex + R"(","balanced"])"), "<ok>"},
      {grant("model_pack", R"(["balanced",")" + kSha256Hex + R"("])"),
       R"(value "balanced" is not a 64-char lowercase-hex SHA-256 digest)"},
      {grant("model_pack", R"({"model_pack_manifest_sha256":")" + std::string(63, 'd') + R"(","profile_id":"p"})"),
       "value \"" + std::string(63, 'd') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {grant("model_pack", R"({"profile_id":"p"})"), "missing field `model_pack_manifest_sha256`"},
      {grant("model_pack", R"({"model_pack_manifest_sha256":")" + kSha256Hex + R"(","profile_id":"1"})"),
       "profile_id violates character_class identifier"},
      // The model manifest has no checks and no unchecked twin.
      {grant("model_manifest", R"({"model_manifest_sha256":")" + kSha256Hex + "\"}"), "<ok>"},
      {grant("model_manifest", "null"),
       "invalid type: null, expected struct EntitlementGrantV1__EntitlementGrantModelManifestSubject"},
      {grant("control", "null"), "invalid type: null, expected struct EntitlementGrantV1__EntitlementGrantControlSubjectUnchecked"},
  };
  // clang-format on
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_grant(json), expected) << json;

  // Read directly, a subject's surplus elements are not held ones.
  EXPECT_EQ(message_of(EntitlementGrantV1_EntitlementGrantControlSubject::read_from_value(J(R"(["c","d"])"))),
            "invalid length 2, expected fewer elements in array");

  // An action is written back as its name.
  auto action =
      EntitlementGrantV1::read_from_value(J(grant("control_action", R"({"action":{"redact":{}},"control_id":"c"})")));
  // The input gives the action as an object with an empty object inside and places it before
  // control_id, so both its form and its position must change when it is written.
  ASSERT_TRUE(action);
  // The written subject has control_id first and the action as the plain name "redact", so the
  // spelling used in the input is not kept.
  EXPECT_EQ(text_of(EntitlementGrantV1::to_value(*action)),
            json::write_compact(J(grant("control_action", R"({"control_id":"c","action":"redact"})"))));
}

}  // namespace
}  // namespace varnel::schemas::test
