// Configuration changes, reason codes and the capability status coordinate.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/config_revision/capability_status_coordinate_v1.h"
#include "schemas/config_revision/config_change_v1.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// Checks how three records are read from JSON: a configuration change, its revision's reason code
// and a capability status coordinate. Rows of edited fixtures or literal JSON go through
// `read_from_value`, and `message_of` turns the result into text, "<ok>" or the exact refusal, so
// wording and the choice among several errors are both pinned. Objects and positional arrays are
// accepted alike, and the array rows depend on the declared member order. The change test also
// writes records back, to show which optional member disappears and which spelling of an operation
// survives.
TEST(ConfigChangeV1, Reading) {
  // The names stand in declared order, which is also the order of the elements in the array form.
  const std::string kMembers =
      "one of `rule_id`, `instance_ordinal`, `operation`, `authority`, `value_kind`, `apply_mode`, `evidence_impact`, "
      "`baseline_impact`";
  // The ordinal is a u32 written as a plain integer: 4294967295 (2^32 - 1) passes and 4294967296
  // is refused, as are `-0`, `1.0` and `1e2`, although their values are whole. An operation is a
  // bare string or a map with a single key whose content is null. The key is looked up before the
  // content is read, so `{"Add":1}` complains of the variant and not of the 1. An empty `rule_id`
  // passes, since the reader sets no minimum length.
  expect_edit_cases<ConfigChangeV1>(
      "ConfigChangeV1",
      {
          {{{"instance_ordinal", removed}}, "<ok>"},
          {{{"instance_ordinal", J("null")}}, "<ok>"},
          {{{"instance_ordinal", J("4294967295")}}, "<ok>"},
          {{{"instance_ordinal", J("4294967296")}}, "invalid number"},
          {{{"instance_ordinal", J("-1")}}, "invalid number"},
          {{{"instance_ordinal", J("-0")}}, "invalid number"},
          {{{"instance_ordinal", J("1.0")}}, "invalid number"},
          {{{"instance_ordinal", J("1e2")}}, "invalid number"},
          {{{"instance_ordinal", J(R"("5")")}}, R"(invalid type: string "5", expected u32)"},
          {{{"instance_ordinal", J("true")}}, "invalid type: boolean `true`, expected u32"},
          {{{"rule_id", J(R"("")")}}, "<ok>"},
          {{{"rule_id", J("5")}}, "invalid type: number, expected a string"},
          {{{"operation", J(R"({"replace":null})")}}, "<ok>"},
          {{{"operation", J(R"({"replace":1})")}}, "invalid type: number, expected unit"},
          {{{"operation", J(R"({"replace":{}})")}},
           "invalid type: map, expected unit"},  // `{}` is a unit only when held
          {{{"operation", J("{}")}}, "invalid value: map, expected map with a single key"},
          {{{"operation", J(R"({"add":null,"remove":null})")}}, "invalid value: map, expected map with a single key"},
          {{{"operation", J(R"({"Add":1})")}}, "unknown variant `Add`, expected one of `add`, `replace`, `remove`"},
          {{{"operation", J(R"("Add")")}}, "unknown variant `Add`, expected one of `add`, `replace`, `remove`"},
          {{{"operation", J("null")}}, "invalid type: null, expected string or map"},
          {{{"apply_mode", J(R"("reload")")}}, "unknown variant `reload`, expected `hot_reload` or `restart`"},
          {{{"value_kind", J(R"("secret_ref")")}}, "<ok>"},
          {{{"value_kind", J(R"("secret")")}},
           "unknown variant `secret`, expected one of `boolean`, `integer`, `float`, `string`, `duration`, `url`, "
           "`path`, `secret_ref`, `object`, `array`"},
          {{{"authority", J(R"("policy")")}},
           "unknown variant `policy`, expected one of `runtime_owned`, `policy_tunable`, `policy_locked`"},
          {{{"evidence_impact", J(R"("none")")}}, "unknown variant `none`, expected `operational` or `enforcement`"},
          {{{"baseline_impact", J(R"("some")")}}, "unknown variant `some`, expected one of `none`, `selective`, `all`"},
          // A bad value before an undeclared member wins; missing members come last, `rule_id` first.
          {{{"operation", J("1")}, {"zz", J("1")}}, "invalid type: number, expected string or map"},
          {{{"zz", J("1")}}, "unknown field `zz`, expected " + kMembers},
          {{{"baseline_impact", removed}, {"rule_id", removed}}, "missing field `rule_id`"},
          {{{"apply_mode", removed}}, "missing field `apply_mode`"},
      });

  // A short array is refused with the index of the first required element that is missing, not
  // with its real length. `["r"]` has one element, but element 1 is the optional
  // `instance_ordinal` and may be absent, so the refusal comes at element 2 and reads "invalid
  // length 2". `[]` already fails at element 0. With too many elements the real count is given,
  // here 9.
  const std::pair<std::string, std::string> arrays[] = {
      {R"(["r",null,"add","runtime_owned","url","restart","enforcement","all"])", "<ok>"},
      {R"(["r",7,"add","runtime_owned","url","restart","enforcement"])",
       "invalid length 7, expected struct ConfigChangeV1 with 8 elements"},
      {R"(["r"])", "invalid length 2, expected struct ConfigChangeV1 with 8 elements"},
      {"[]", "invalid length 0, expected struct ConfigChangeV1 with 8 elements"},
      {R"(["r",7,"add","runtime_owned","url","restart","enforcement","all",1])",
       "invalid length 9, expected fewer elements in array"},
      {R"("r")", R"(invalid type: string "r", expected struct ConfigChangeV1)"},
  };
  for (const auto& [json, expected] : arrays)
    EXPECT_EQ(message_of(ConfigChangeV1::read_from_value(J(json))), expected) << json;

  // Written back: `instance_ordinal` a number when present, left out when none.
  auto with =
      ConfigChangeV1::read_from_value(edited(record_fixture("ConfigChangeV1"), {{"operation", J(R"({"add":null})")}}));
  // A null ordinal is read as none, so this record has the same content as one whose document
  // lacks the member.
  auto without =
      ConfigChangeV1::read_from_value(edited(record_fixture("ConfigChangeV1"), {{"instance_ordinal", J("null")}}));
  // Both results are dereferenced below, so a failed read has to end the test here.
  ASSERT_TRUE(with && without);
  // `{"add":null}` comes back as the plain string "add": the map spelling is accepted on reading
  // but not kept. The fixture's ordinal is 0 and is still written, so zero must not be treated as
  // none.
  EXPECT_EQ(
      text_of(ConfigChangeV1::to_value(*with)),
      R"({"rule_id":"limits.max_tokens","instance_ordinal":0,"operation":"add","authority":"policy_tunable",)"
      R"("value_kind":"integer","apply_mode":"hot_reload","evidence_impact":"operational","baseline_impact":"selective"})");
  // The null given on input is not written back; the member is gone and the others keep their
  // order.
  EXPECT_EQ(
      text_of(ConfigChangeV1::to_value(*without)),
      R"({"rule_id":"limits.max_tokens","operation":"replace","authority":"policy_tunable",)"
      R"("value_kind":"integer","apply_mode":"hot_reload","evidence_impact":"operational","baseline_impact":"selective"})");

  // A list may be empty but not null. The revision's `changes` member gives the same message for
  // null.
  EXPECT_EQ(message_of(ConfigChangeV1::read_list_from_value(J("null"))), "invalid type: null, expected a sequence");
  auto empty = ConfigChangeV1::read_list_from_value(J("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// The `schema` member must equal a pinned literal in both the object and the array form. In the
// array `["x"]` the wrong literal is reported rather than the missing second element, because an
// element is checked as soon as it is met.
TEST(ConfigRevisionReasonCodeV1, Reading) {
  // Holds the quotes too, so it is a complete JSON string that can be spliced into an object or an
  // array.
  const std::string schema = R"("varnel.config_revision_reason_code.v1")";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"schema":)" + schema + R"(,"value":"rollback"})", "<ok>"},
      {"[" + schema + R"(,"rollback"])", "<ok>"},
      {R"({"value":"rollback"})", "missing field `schema`"},
      {R"({"schema":)" + schema + "}", "missing field `value`"},
      {R"({"schema":"x","value":"rollback"})",
       R"(value "x" must equal pinned literal "varnel.config_revision_reason_code.v1")"},
      {"[" + schema + "]", "invalid length 1, expected struct ConfigRevisionReasonCodeV1 with 2 elements"},
      {"[]", "invalid length 0, expected struct ConfigRevisionReasonCodeV1 with 2 elements"},
      {R"(["x"])", R"(value "x" must equal pinned literal "varnel.config_revision_reason_code.v1")"},
      {"[" + schema + R"(,"rollback",1])", "invalid length 3, expected fewer elements in array"},
      {R"({"schema":)" + schema + R"(,"value":"compiled"})",
       "unknown variant `compiled`, expected one of `initial_compile`, `runtime_configuration`, `operator_amendment`, "
       "`policy_republish`, `rollback`, `recovery`"},
      {R"({"schema":)" + schema + R"(,"value":"rollback","note":1})",
       "unknown field `note`, expected `schema` or `value`"},
      {"5", "invalid type: number, expected struct ConfigRevisionReasonCodeV1"},
  };
  // The JSON text is streamed into the failure message to show which row failed.
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(message_of(ConfigRevisionReasonCodeV1::read_from_value(J(json))), expected) << json;
  }
}

// Epochs are u64 values carried as decimal strings, from "0" to "18446744073709551615"; a JSON
// number is refused even when it would fit, and so is a leading zero as in "01".
TEST(CapabilityStatusCoordinateV1, Reading) {
  // Members may come in either order, but a missing one is reported in declared order, so `{}`
  // names `issuer_epoch`. With "01" before the undeclared `x`, the bad value wins because it is
  // met first.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status_epoch":"2","issuer_epoch":"1"})", "<ok>"},
      {R"(["1","2"])", "<ok>"},
      {R"({"status_epoch":"2"})", "missing field `issuer_epoch`"},
      {"{}", "missing field `issuer_epoch`"},
      {R"(["1"])", "invalid length 1, expected struct CapabilityStatusCoordinateV1 with 2 elements"},
      {"[]", "invalid length 0, expected struct CapabilityStatusCoordinateV1 with 2 elements"},
      {R"(["1","2","3"])", "invalid length 3, expected fewer elements in array"},
      {R"({"issuer_epoch":"1","status_epoch":"2","x":1})",
       "unknown field `x`, expected `issuer_epoch` or `status_epoch`"},
      {R"({"issuer_epoch":"01","x":1})", R"(value "01" is not a canonical decimal u64 string)"},
      {R"({"issuer_epoch":7,"status_epoch":"2"})", "invalid type: number, expected a string"},
      {R"({"issuer_epoch":"0","status_epoch":"18446744073709551615"})", "<ok>"},
      {"null", "invalid type: null, expected struct CapabilityStatusCoordinateV1"},
      {R"("1")", R"(invalid type: string "1", expected struct CapabilityStatusCoordinateV1)"},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(message_of(CapabilityStatusCoordinateV1::read_from_value(J(json))), expected) << json;
  }
}

}  // namespace
}  // namespace varnel::schemas::test
