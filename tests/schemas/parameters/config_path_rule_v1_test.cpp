// The configuration-path rule: member kinds and enumeration words are all that is tested; the written
// form leaves an absent identity key out.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/parameters/config_path_rule_v1.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {
namespace {

// All eleven names in declared order, as the reader prints them for an unknown member. The
// optional identity key is listed too.
const std::string kRuleMembers =
    "one of `rule_id`, `path_pattern`, `authority`, `constraint`, `value_kind`, `disclosure`, `apply_mode`, "
    "`evidence_impact`, `baseline_impact`, `validator_id`, `identity_key`";

// Takes a value rather than text, since most cases are edits of the fixture, and reads it as a
// held member.
std::string read_rule(const json::Value& v) { return message_of(ConfigPathRuleV1::read_from_value(v, Source::Held)); }

// Nothing is compared across members: `validator.integer` is accepted although the fixture's value
// kind is `array`, and an empty `rule_id` passes because it is still a string.
TEST(ConfigPathRuleV1, ReadingMessages) {
  // Each edit below starts again from this constant value, so the rows do not affect one another.
  const json::Value rule = record_fixture("ConfigPathRuleV1");
  // With several members missing, the first in declared order is named: without `authority` and
  // `disclosure` the message is about `authority`. Names and words must match in case, so `ruleId`
  // and `HOT_RELOAD` are both unknown. Null is refused for `path_pattern`, though the array and
  // written-form tests accept it for `identity_key`.
  const std::pair<json::Value, std::string> cases[] = {
      {rule, "<ok>"},
      {edited(rule, {{"rule_id", J(R"("")")}, {"validator_id", J(R"("validator.integer")")}}), "<ok>"},
      {edited(rule, {{"baseline_impact", J(R"("none")")}, {"constraint", J(R"("none")")}}), "<ok>"},
      {edited(rule, {{"authority", J(R"({"policy_locked":null})")}}), "<ok>"},
      {edited(rule, {{"authority", J(R"({"policy_locked":{}})")}}), "<ok>"},
      {J("{}"), "missing field `rule_id`"},
      {edited(rule, {{"validator_id", removed}}), "missing field `validator_id`"},
      {edited(rule, {{"authority", removed}, {"disclosure", removed}}), "missing field `authority`"},
      // Members are read before missing ones are looked for.
      {edited(rule, {{"rule_id", removed}, {"ruleId", J(R"("x")")}}),
       "unknown field `ruleId`, expected " + kRuleMembers},
      {edited(rule, {{"apply_mode", J(R"("HOT_RELOAD")")}}),
       "unknown variant `HOT_RELOAD`, expected `hot_reload` or `restart`"},
      {edited(rule, {{"authority", J(R"("forbidden")")}}),
       "unknown variant `forbidden`, expected one of `runtime_owned`, `policy_tunable`, `policy_locked`"},
      {edited(rule, {{"authority", J(R"({"policy_locked":1})")}}), "invalid type: integer `1`, expected unit"},
      {edited(rule, {{"authority", J("{}")}}), "invalid value: map, expected map with a single key"},
      {edited(rule, {{"authority", J("null")}}), "invalid type: null, expected string or map"},
      {edited(rule, {{"authority", J(R"(["policy_locked"])")}}), "invalid type: sequence, expected string or map"},
      {edited(rule, {{"identity_key", J("5")}}), "invalid type: integer `5`, expected a string"},
      {edited(rule, {{"path_pattern", J("null")}}), "invalid type: null, expected a string"},
      {J(R"("rule")"), R"(invalid type: string "rule", expected struct ConfigPathRuleV1)"},
      {J("7"), "invalid type: integer `7`, expected struct ConfigPathRuleV1"},
      {J("true"), "invalid type: boolean `true`, expected struct ConfigPathRuleV1"},
      {J("null"), "invalid type: null, expected struct ConfigPathRuleV1"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(read_rule(value), expected) << json::write_compact(value);
}

// Only the identity key may be left off the end. Ten elements therefore read, nine do not, yet the
// message for nine still asks for the full 11.
TEST(ConfigPathRuleV1, ArrayForm) {
  // The ten required members without brackets, so that a case can close the array here or add an
  // identity key and more.
  const std::string ten =
      R"("rule.a.b","controls.a.b","policy_locked","policy_exact","string","safe_value","hot_reload","enforcement","all","validator.string")";
  // The last row has two faults, a number as its third element and twelve elements in all. The
  // number is reported, because elements are read in turn and a surplus is noticed only after the
  // eleventh.
  const std::pair<std::string, std::string> cases[] = {
      {"[" + ten + "]", "<ok>"},
      {"[" + ten + ",null]", "<ok>"},
      {"[" + ten + R"(,"id"])", "<ok>"},
      {R"(["rule.a.b","controls.a.b","policy_locked","policy_exact","string","safe_value","hot_reload","enforcement","all"])",
       "invalid length 9, expected struct ConfigPathRuleV1 with 11 elements"},
      {"[]", "invalid length 0, expected struct ConfigPathRuleV1 with 11 elements"},
      {"[" + ten + R"(,"id",1])", "invalid length 12, expected 11 elements in sequence"},
      {R"(["rule.a.b","controls.a.b",3,"policy_exact","string","safe_value","hot_reload","enforcement","all","v","id",1])",
       "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_rule(J(json)), expected) << json;
}

// An identity key given as null and an absent one read alike and are both left out when written; the
// members are written in declared order, the identity key last.
TEST(ConfigPathRuleV1, WrittenForm) {
  const json::Value rule = record_fixture("ConfigPathRuleV1");
  // The member is present with null here and absent altogether in the next record; the two must
  // compare equal.
  auto with_null = ConfigPathRuleV1::read_from_value(edited(rule, {{"identity_key", J("null")}}));
  auto without = ConfigPathRuleV1::read_from_value(edited(rule, {{"identity_key", removed}}));
  // Both records are dereferenced below, so neither read may have failed.
  ASSERT_TRUE(with_null && without);
  EXPECT_TRUE(*with_null == *without);
  // Comparing the full text checks three things at once: the order of the ten members, their
  // values, and that no `identity_key` is written, not even as null.
  EXPECT_EQ(text_of(ConfigPathRuleV1::to_value(*without)),
            R"({"rule_id":"rule.term_rules.words","path_pattern":"controls.{channel}.term_rules.rules[].words",)"
            R"("authority":"policy_tunable","constraint":"type_only","value_kind":"array","disclosure":"safe_value",)"
            R"("apply_mode":"hot_reload","evidence_impact":"enforcement","baseline_impact":"selective",)"
            R"("validator_id":"validator.array"})");
  // The fixture as it stands has an identity key, so this covers the case in which the member is
  // written.
  auto with_key = ConfigPathRuleV1::read_from_value(rule);
  ASSERT_TRUE(with_key);
  Written written = ConfigPathRuleV1::to_value(*with_key);
  ASSERT_TRUE(written);
  // Must stop the test on a wrong count, since back() on an empty object would be undefined.
  // Eleven is the ten required members and the key.
  ASSERT_EQ(written->as_object().size(), 11u);
  EXPECT_EQ(written->as_object().back().name, "identity_key");
}

}  // namespace
}  // namespace varnel::schemas::test
