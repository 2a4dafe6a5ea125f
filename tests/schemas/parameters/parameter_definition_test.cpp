// Parameter definitions: the tag, each kind's members in both forms, the checks of the conversion and
// the written form that the control catalog's self-hash covers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/parameters/parameter_definition.h"
#include "schemas/record_fixtures.h"
#include "schemas/record_forms.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Complete rule object, held as raw JSON so that it can be spliced in unquoted as the
// `configuration_path` value. The definitions built from it differ in kind, yet its own
// `value_kind` stays "boolean", and a string definition carrying it is still expected to read as
// "<ok>". The tests therefore pin that the rule's kind is not compared with the definition's. Its
// `authority` member has the same text as the one in the definition around it, which matters to
// `replaced`.
const std::string kRule =
    R"({"rule_id":"rule.c.p","path_pattern":"controls.c.p","authority":"policy_tunable","constraint":"type_only",)"
    R"("value_kind":"boolean","disclosure":"safe_value","apply_mode":"hot_reload","evidence_impact":"enforcement",)"
    R"("baseline_impact":"all","validator_id":"validator.boolean"})";

// A definition of `kind` with the required common members, then `more` (",\"member\":value" pieces).
std::string definition(const std::string& kind, const std::string& more = "") {
  // `more` lands just before the closing brace, so its members follow the common ones and each
  // piece must bring its own leading comma. It may repeat a member that is already present:
  // `,"required":1` after `"required":true` is expected to fail on the integer, so the later one
  // is the one that counts. `kind` is pasted in without escaping.
  return R"({"value_kind":")" + kind +
         R"(","parameter_id":"p","title":"T","documentation":"D",)"
         R"("authority":"policy_tunable","configuration_path":)" +
         kRule + R"(,"required":true)" + more + "}";
}

// `json` with its first `from` replaced by `to`.
std::string replaced(std::string json, const std::string& from, const std::string& to) {
  // Replacing just the first match is what lets a test change the definition's own `authority`:
  // the same text occurs again inside kRule, which comes later in the object. A `from` that does
  // not occur makes find return npos, and replace then throws std::out_of_range, so a stale
  // pattern ends the test instead of leaving the JSON unchanged. `json` is taken by value, so the
  // caller's text is untouched.
  return json.replace(json.find(from), from.size(), to);
}

// Follows the order in which the reader lists its members in "unknown field" messages, which is
// also their order in the array form. It ends without a separator so that a kind's own names can
// be appended, as the boolean row does with ", `value_labels`". The tag `value_kind` is not part
// of the list.
const std::string kCommonNames =
    "`parameter_id`, `title`, `documentation`, `unit`, `channels`, `authority`, `configuration_path`, `required`, "
    "`default_value`, `bound_to`";
// An integer definition is refused without bounds, so the integer rows add this piece unless the
// bounds themselves are under test.
const std::string kIntegerBounds = R"(,"integer_bounds":{"minimum":1,"maximum":9})";

// The labelled value is the boolean true whatever kind of definition receives the label. Integer,
// enum and fixed decimal definitions are expected to accept it, so these tests do not tie a
// label's value to the definition's kind. Only the label text varies, which leaves it as the one
// thing the order and uniqueness checks can react to.
std::string label(const std::string& text) {
  return R"({"value":{"kind":"boolean","boolean_value":{"value":true}},"label":")" + text +
         R"(","documentation":"d","tightening_polarity":"baseline"})";
}
// Keeps the order given, since several rows depend on labels being out of order. The result starts
// with a comma, ready to be passed as `more` or appended to another piece.
std::string labels(const std::vector<std::string>& texts) {
  std::string out = R"(,"value_labels":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + label(texts[i]);
  return out + "]";
}

// A row passes when the reader yields "<ok>" or exactly the expected message, so the wording and
// the choice of which failure is reported first are both fixed here.
TEST(ParameterDefinition, TagAndMembers) {
  // The tag is settled before the members: with `parameter_id` set to 1 and no tag, the missing
  // `value_kind` is reported, not the wrong type. Absent members are reported in declaration
  // order, so a text lacking both `title` and `authority` names `title`. A null counts as absent
  // for the optional members. A string definition may hold an integer default, but the default's
  // own limits still apply, so 2147483648 fails with "value violates maximum".
  const std::pair<std::string, std::string> cases[] = {
      {definition("string"), "<ok>"},
      {definition("integer", kIntegerBounds), "<ok>"},
      {definition("duration"), "<ok>"},  // no catalog uses it, the reader knows it
      {R"({"parameter_id":"p","title":"T","documentation":"D","authority":"policy_tunable","configuration_path":)" +
           kRule + R"(,"required":true,"value_kind":"path"})",
       "<ok>"},
      {R"({"parameter_id":1,"title":null})", "missing field `value_kind`"},
      {definition("float"), "unknown variant `float`, expected " + kValueKinds},
      {definition("Fixed_decimal"), "unknown variant `Fixed_decimal`, expected " + kValueKinds},
      {definition("fixed-decimal"), "unknown variant `fixed-decimal`, expected " + kValueKinds},
      {R"({"value_kind":3,"parameter_id":"p"})", "invalid type: number, expected variant identifier"},
      {"[]", "missing field `value_kind`"},
      {R"("string")",
       R"(invalid type: string "string", expected internally tagged enum ControlCatalogV1__ParameterDefinitionUnchecked)"},
      {definition("string", labels({"A"})), "unknown field `value_labels`, expected one of " + kCommonNames},
      {definition("boolean", R"(,"allowed_values":{"values":["a"]})"),
       "unknown field `allowed_values`, expected one of " + kCommonNames + ", `value_labels`"},
      {R"({"value_kind":"string","parameter_id":"p","documentation":"D","configuration_path":)" + kRule +
           R"(,"required":true})",
       "missing field `title`"},
      {R"({"value_kind":"string","parameter_id":"p","title":"T","documentation":"D","authority":"policy_tunable",)"
       R"("configuration_path":)" +
           kRule + "}",
       "missing field `required`"},
      {definition("integer"), "missing field `integer_bounds`"},
      {definition("fixed_decimal"), "missing field `fixed_decimal_bounds`"},
      {definition("enum_value"), "missing field `allowed_values`"},
      {definition("string", R"(,"required":1)"), "invalid type: integer `1`, expected a boolean"},
      {definition("string", R"(,"required":"true")"), R"(invalid type: string "true", expected a boolean)"},
      {definition("string", R"(,"unit":null,"channels":null,"default_value":null,"bound_to":null)"), "<ok>"},
      {definition("string", R"(,"unit":5)"), "invalid type: integer `5`, expected a string"},
      {definition("string", R"(,"channels":"input")"), R"(invalid type: string "input", expected a sequence)"},
      {definition("string", R"(,"channels":["Input"])"), "unknown variant `Input`, expected " + kChannelVariants},
      {definition("string", R"(,"bound_to":"pattern")"),
       "unknown variant `pattern`, expected one of `static`, `resolved_action`, `pattern_list`"},
      {definition("string", R"(,"default_value":{"kind":"integer","integer_value":{"value":1}})"), "<ok>"},
      {definition("string", R"(,"default_value":{"kind":"integer","integer_value":{"value":2147483648}})"),
       "value violates maximum"},
      {definition("boolean", R"(,"value_labels":null)"), "<ok>"},
      {definition("boolean", R"(,"value_labels":[{"label":""}])"), "missing field `value`"},
      {definition("integer", R"(,"integer_bounds":{"minimum":5,"maximum":3})"),
       "Lorim invariant less_than_or_equal failed"},
      {definition("string", R"(,"configuration_path":{"rule_id":"r"})"), "missing field `path_pattern`"},
  };
  // A mismatch does not end the loop, so one run shows each failing row. The JSON in the failure
  // text is cut to 160 characters because the embedded rule makes the rows long.
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read<ControlCatalogV1_ParameterDefinition>(json), expected) << json.substr(0, 160);
}

// An authority carries no data, so it may be written as a bare string or as a map whose single key
// is the name and whose content is empty.
TEST(ParameterDefinition, Authority) {
  // `authority` is raw JSON, so a plain name must bring its own quotes. Only the definition's
  // authority changes; the rule inside it keeps "policy_tunable", and no agreement between the two
  // is expected.
  const auto with = [](const std::string& authority) {
    return read<ControlCatalogV1_ParameterDefinition>(
        replaced(definition("string"), R"("authority":"policy_tunable")", R"("authority":)" + authority));
  };
  const std::string authorities =
      "one of `policy_locked`, `policy_tunable`, `runtime_owned`, `interpretation_changing`, `forbidden`";
  EXPECT_EQ(with(R"({"policy_locked":null})"), "<ok>");
  // An empty map passes as the empty content just as null does, while an empty list in the same
  // place is refused below.
  EXPECT_EQ(with(R"({"policy_locked":{}})"), "<ok>");
  EXPECT_EQ(with(R"("forbidden")"), "<ok>");
  // Here the map stands for the authority itself and has no key to name a variant, so it fails
  // before any name is looked up.
  EXPECT_EQ(with("{}"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(with("null"), "invalid type: null, expected string or map");
  EXPECT_EQ(with(R"("Policy_locked")"), "unknown variant `Policy_locked`, expected " + authorities);
  EXPECT_EQ(with(R"({"policy_locked":[]})"), "invalid type: sequence, expected unit");
}

// In the array form the tag comes first and the members follow by position, with the kind's own
// members after the ten common ones.
TEST(ParameterDefinition, ArrayForm) {
  // The first three members after the tag: `parameter_id`, `title` and `documentation`.
  const std::string head = R"("p","T","D")";
  // Lengths are counted without the tag. After "p","T","D" the optional `unit` and `channels` fill
  // positions 3 and 4, so the missing `authority` gives length 5. An integer definition with ten
  // members lacks its bounds at position 10. Optional members at the end may be left off, so eight
  // members are enough for a boolean. A twelfth element exceeds the boolean's eleven and is
  // reported with the "in sequence" wording.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["boolean",)" + head + R"(,null,null,"policy_tunable",)" + kRule + ",true]", "<ok>"},
      {R"(["boolean",)" + head + R"(,"u",["input"],"policy_tunable",)" + kRule +
           R"(,true,{"kind":"boolean","boolean_value":{"value":true}},"static",null])",
       "<ok>"},
      {R"(["integer",)" + head + R"(,null,null,"policy_tunable",)" + kRule + R"(,true,null,null,[1,2]])", "<ok>"},
      // The count is the position of the first missing member that is not optional.
      {R"(["boolean",)" + head + "]",
       "invalid length 5, expected struct variant ControlCatalogV1__ParameterDefinitionUnchecked::Boolean with 11 "
       "elements"},
      {R"(["integer",)" + head + R"(,null,null,"policy_tunable",)" + kRule + ",true,null,null]",
       "invalid length 10, expected struct variant ControlCatalogV1__ParameterDefinitionUnchecked::Integer with 12 "
       "elements"},
      {R"(["path"])",
       "invalid length 0, expected struct variant ControlCatalogV1__ParameterDefinitionUnchecked::Path with 10 "
       "elements"},
      {R"(["boolean",)" + head + R"(,null,null,"policy_tunable",)" + kRule + ",true,null,null,null,1]",
       "invalid length 12, expected 11 elements in sequence"},
      {R"([7,)" + head + "]", "invalid type: number, expected variant identifier"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read<ControlCatalogV1_ParameterDefinition>(json), expected) << json.substr(0, 160);

  // Both forms read to the same definition.
  auto from_array = ControlCatalogV1_ParameterDefinition::read_from_value(
      J(R"(["string",)" + head + R"(,null,null,"policy_tunable",)" + kRule + ",true]"));
  auto from_object = ControlCatalogV1_ParameterDefinition::read_from_value(J(definition("string")));
  // Both results are dereferenced in the comparison below, so a failed read has to end the test
  // here.
  ASSERT_TRUE(from_array && from_object);
  EXPECT_TRUE(*from_array == *from_object);
}

// Covers limits, character classes, order and uniqueness. Limits are probed on both sides where
// possible, for example 128 and 129 characters for an identifier.
TEST(ParameterDefinition, Checks) {
  // Each pair of bytes is one UTF-8 character, so the text has 128 characters in 256 bytes. As a
  // title it passes, and one more "x" fails, which shows that the limit of 128 counts characters
  // and not bytes.
  std::string two_byte_128;
  for (int i = 0; i < 128; ++i) two_byte_128 += "\xC3\xA9";
  const auto id = [](const std::string& text) {
    return replaced(definition("string"), R"("parameter_id":"p")", R"("parameter_id":")" + text + "\"");
  };
  // `more` lets a row break a second member as well, to show which of two failures is reported.
  const auto title = [](const std::string& text, const std::string& more = "") {
    return replaced(definition("string", more), R"("title":"T")", R"("title":")" + text + "\"");
  };
  const auto documentation = [](const std::string& text) {
    return replaced(definition("string"), R"("documentation":"D")", R"("documentation":")" + text + "\"");
  };
  const auto channels = [](const std::string& list) { return definition("string", R"(,"channels":[)" + list + "]"); };
  std::vector<std::string> labels256, labels257;
  // Numbering from 1000 gives each label four digits, so text order matches numeric order from
  // "L1000" to "L1256"; without the offset "L10" would sort before "L9". Only the last label goes
  // to `labels257`, and the other 256 are then inserted in front of it. The long list is thus
  // sorted and unique, and its size is the one thing wrong with it.
  for (int i = 0; i < 257; ++i) (i < 256 ? labels256 : labels257).push_back("L" + std::to_string(1000 + i));
  labels257.insert(labels257.begin(), labels256.begin(), labels256.end());

  // The item count is checked before uniqueness: six times "input" reports `max_items`, twice
  // reports "must be unique". Equal neighbours pass the order check, so duplicates get their own
  // message. Enum labels compare with upper case first, so "Zeta" may precede "alpha". Fixed
  // decimal labels do not follow plain text order: "9" before "10" passes although "10" is the
  // smaller text, while "0.5" before "0.25" fails.
  const std::pair<std::string, std::string> cases[] = {
      {id(""), "parameter_id violates min_length"},
      {id(std::string(128, 'a')), "<ok>"},
      {id(std::string(129, 'a')), "parameter_id violates max_length"},
      {id("9a"), "parameter_id violates character_class identifier"},
      {id("a b"), "parameter_id violates character_class identifier"},
      {id("\xC3\xA9t\xC3\xA9"), "parameter_id violates character_class identifier"},
      {id("A-1.b:c_d"), "<ok>"},
      {title(two_byte_128), "<ok>"},
      {title(two_byte_128 + "x"), "title violates max_length"},
      {title(""), "title violates min_length"},
      {documentation(std::string(1024, 'd')), "<ok>"},
      {documentation(std::string(1025, 'd')), "documentation violates max_length"},
      {documentation(""), "documentation violates min_length"},
      {definition("string", R"(,"unit":"")"), "unit violates min_length"},
      {definition("string", R"(,"unit":")" + std::string(32, 'u') + "\""), "<ok>"},
      {definition("string", R"(,"unit":")" + std::string(33, 'u') + "\""), "unit violates max_length"},
      {channels(""), "<ok>"},
      {channels(R"("cross_request","input","output","session","tool")"), "<ok>"},
      {channels(R"("input","input","input","input","input","input")"), "channels violates max_items"},
      {channels(R"("output","input")"), "channels must be sorted"},
      {channels(R"("input","cross_request")"), "channels must be sorted"},
      {channels(R"("input","input")"), "channels must be unique"},
      // The first failing check in order: title before channels.
      {title("", R"(,"channels":["tool","tool","tool","tool","tool","tool"])"), "title violates min_length"},
      {definition("boolean", labels({"Off", "On"})), "<ok>"},
      {definition("boolean", R"(,"value_labels":[])"), "value_labels violates min_items"},
      {definition("boolean", labels({"A", "B", "C"})), "value_labels violates max_items"},
      {definition("integer", kIntegerBounds + labels(labels256)), "<ok>"},
      {definition("integer", kIntegerBounds + labels(labels257)), "value_labels violates max_items"},
      {definition("integer", kIntegerBounds + R"(,"value_labels":[])"), "value_labels violates min_items"},
      {definition("enum_value", R"(,"allowed_values":{"values":["a"]})" + labels({"Flag", "Block"})),
       "value_labels must be sorted"},
      {definition("enum_value", R"(,"allowed_values":{"values":["a"]})" + labels({"Zeta", "alpha"})), "<ok>"},
      {definition("enum_value", R"(,"allowed_values":{"values":["a"]})" + labels({"Block", "Block"})),
       "value_labels must be unique"},
      {definition("fixed_decimal",
                  R"(,"fixed_decimal_bounds":{"minimum":"0.0","maximum":"1.0"})" + labels({"9", "10"})),
       "<ok>"},
      {definition("fixed_decimal",
                  R"(,"fixed_decimal_bounds":{"minimum":"0.0","maximum":"1.0"})" + labels({"0.5", "0.25"})),
       "value_labels must be sorted"},
      {definition("fixed_decimal",
                  R"(,"fixed_decimal_bounds":{"minimum":"0.0","maximum":"1.0"})" + labels({"0.25", "0.5"})),
       "<ok>"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(read<ControlCatalogV1_ParameterDefinition>(json), expected) << json.substr(0, 200);
}

TEST(ParameterDefinition, ListReadsInOrderAndStopsAtTheFirstFailure) {
  const std::string good = definition("string");
  // An identifier may not start with a digit, so this element has the right shape and fails only
  // in the checks.
  const std::string bad = replaced(good, R"("parameter_id":"p")", R"("parameter_id":"1p")");
  auto list = ControlCatalogV1_ParameterDefinition::read_list_from_value(J("[" + good + "," + good + "]"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  // The second element fails a check and the third is not a definition at all. Getting the second
  // element's message shows that reading stops there.
  EXPECT_EQ(message_of(ControlCatalogV1_ParameterDefinition::read_list_from_value(J("[" + good + "," + bad + ",1]"))),
            "parameter_id violates character_class identifier");
  // The list reader itself sets no minimum size.
  auto empty = ControlCatalogV1_ParameterDefinition::read_list_from_value(J("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(message_of(ControlCatalogV1_ParameterDefinition::read_list_from_value(J("{}"))),
            "invalid type: map, expected a sequence");
}

// Absent optional members are left out, never written as null; the kind's own members come last.
TEST(ParameterDefinition, WrittenForm) {
  // The error text is only evaluated when the expectation fails, so it is not touched on a good
  // read. A failed read marks the test as failed and returns an error instead of dereferencing an
  // empty result.
  const auto written = [](const std::string& json) {
    auto d = ControlCatalogV1_ParameterDefinition::read_from_value(J(json));
    EXPECT_TRUE(d) << d.error();
    return d ? ControlCatalogV1_ParameterDefinition::to_value(*d) : Written(std::unexpected("unread"));
  };
  using Names = std::vector<std::string>;
  // The names written when no optional member is set, in output order. The order matters because
  // the self-hash covers the written text.
  const Names seven = {"value_kind", "parameter_id",       "title",   "documentation",
                       "authority",  "configuration_path", "required"};
  EXPECT_EQ(member_names(written(definition("string", R"(,"unit":null,"default_value":null)"))), seven);
  Names eight = seven;
  eight.push_back("integer_bounds");
  EXPECT_EQ(member_names(written(definition("integer", kIntegerBounds))), eight);
  // This fixture sets the optional members too, so it fixes their places: `unit` and `channels`
  // before `authority`, `default_value` and `bound_to` after `required`, and the bounds ahead of
  // the labels.
  EXPECT_EQ(
      member_names(written(json::write_compact(record_fixture("ControlCatalogV1__ParameterDefinition")))),
      (Names{"value_kind", "parameter_id", "title", "documentation", "unit", "channels", "authority",
             "configuration_path", "required", "default_value", "bound_to", "fixed_decimal_bounds", "value_labels"}));
  // An empty channel list that was given is written as `[]`, so it stays distinct from an absent
  // one.
  EXPECT_EQ(text_of(written(definition("array", R"(,"channels":[])"))),
            R"({"value_kind":"array","parameter_id":"p","title":"T","documentation":"D","channels":[],)"
            R"("authority":"policy_tunable","configuration_path":)" +
                kRule + R"(,"required":true})");
}

// One definition for each of the eight kinds; the shared fixture supplies the fixed decimal.
TEST(ParameterDefinition, EveryKindRoundTrips) {
  // A path value needs a digest of 64 lowercase hex digits, and any such text will do here.
  const std::string hex(64, 'c');
  const std::string kinds[] = {
      definition("boolean",
                 R"(,"default_value":{"kind":"boolean","boolean_value":{"value":false}})" + labels({"Off", "On"})),
      definition("integer", R"(,"unit":"citations","default_value":{"kind":"integer","integer_value":{"value":1}})" +
                                kIntegerBounds + labels({"1", "9"})),
      json::write_compact(record_fixture("ControlCatalogV1__ParameterDefinition")),
      definition("enum_value", R"(,"bound_to":"resolved_action","allowed_values":{"values":["block","flag"]})" +
                                   labels({"Block", "Flag"})),
      definition("string", R"(,"default_value":{"kind":"string","string_value":{"value":"safe_harbor"}})"),
      definition("array", R"(,"channels":[],"default_value":{"kind":"array","array_value":{"values":[]}})"),
      definition("duration", R"(,"default_value":{"kind":"duration","duration_value":{"count":7,"unit":"days"}})"),
      definition("path", R"(,"channels":["output","tool"],"bound_to":"pattern_list","default_value":)"
                         R"({"kind":"path","path_value":{"value":"patterns/extra.txt","content_sha256":")" +
                             hex + R"("}})"),
  };
  for (const std::string& kind : kinds) expect_round_trip<ControlCatalogV1_ParameterDefinition>(J(kind));
}

}  // namespace
}  // namespace varnel::schemas::test
