/*
 * Checks how the parts of a configuration that matter for enforcement are selected and rebuilt as
 * canonical JSON. The first tests build rule sets from three small catalogs and compare the
 * resulting entries or error text. The next ones send configurations through project and compare
 * the projected text, and its SHA-256 where a digest is wanted. The last test runs seeded random
 * rules and configurations through both the library and plain::projection, which flattens to leaf
 * paths, filters them and rebuilds a tree. Both routes reduce failures to the same two words, so
 * errors are compared as text too.
 */
#include "governance/enforcement_projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "governance/config_identity.h"
#include "governance/shipped_rule_set.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace varnel::enforcement_projection {
namespace {

using projection_test::shipped_set;

// Errors shrink to the name of their kind, which lets one string comparison cover success and
// failure. plain::projection returns the same two words, so the random test depends on this
// spelling.
std::string project(std::string_view json, const ConfigPathRuleSet& rules, bool enforcement_only = true) {
  auto text = projection(json, rules, enforcement_only);
  if (text) return *text;
  return text.error().kind() == ProjectionError::Kind::InvalidConfig ? "InvalidConfig" : "Canonicalization";
}

// ---- rule sets from small catalogs ---------------------------------------------------------------

std::string rule(std::string_view pattern, std::string_view extra = "") {
  // The rule id is always r, which is why the expected errors below start with that letter.
  // value_kind is string, so these rules are not containers unless a test writes its own rule
  // object.
  return R"({"rule_id":"r","path_pattern":")" + std::string(pattern) +
         R"(","evidence_impact":"enforcement","value_kind":"string")" + std::string(extra) + "}";
}

// Both arguments are raw JSON. The channel list sits two levels down, at
// execution.channels.channels, while parameters is a sibling of execution.
std::string one_control(std::string_view channels, std::string_view parameters) {
  return R"({"controls":[{"execution":{"channels":{"channels":)" + std::string(channels) + R"(}},"parameters":)" +
         std::string(parameters) + "}]}";
}

// Each of these is valid alone and adds no rule, so a test can vary one catalog at a time. All
// three together are an error, because a set needs at least one rule.
constexpr std::string_view kNoControls = R"({"controls":[]})";
constexpr std::string_view kNoRecipes = R"({"recipes":[]})";
constexpr std::string_view kNoPolicies = R"({"policies":[]})";

// Wraps ready-made rule objects, joined by commas, as the grounding paths of a single policy. A
// bare string is passed here as well, to show that it is refused.
std::string grounding(std::string_view rules) {
  return R"({"policies":[{"grounding_paths":[)" + std::string(rules) + "]}]}";
}

// "ok" and the entries as "id pattern flags", or the error text.
std::string outcome(std::string_view control, std::string_view drift, std::string_view evaluation) {
  auto set = ConfigPathRuleSet::from_catalogs(control, drift, evaluation);
  if (!set) return set.error().message();
  std::string out = "ok";
  for (const PathRule& r : set->rules()) {
    // E marks an enforcement rule and O an operational one, and C is added for a container. An
    // operational rule p with value_kind Array therefore prints as r p O.
    out += " | " + r.rule_id + " " + r.path_pattern + (r.enforcement ? " E" : " O") + (r.container ? "C" : "");
  }
  return out;
}

// Goes through the evaluation catalog because its rules are taken without channel expansion, so a
// pattern reaches the set as it was written.
ConfigPathRuleSet set_of(std::string_view grounding_rules) {
  auto set = ConfigPathRuleSet::from_catalogs(kNoControls, kNoRecipes, grounding(grounding_rules));
  EXPECT_TRUE(set) << set.error().message();
  return std::move(*set);
}

// A pattern with a {channel} placeholder becomes one rule for each admitted input or output
// channel. Input comes out first even when output is declared first, a channel declared twice
// gives two rules, and other names or non-strings such as 5 are skipped. A templated pattern left
// with no channel is an error, while a plain pattern needs none.
TEST(ConfigPathRuleSet, ChannelExpansion) {
  struct Case {
    std::string channels;
    std::string parameter;
    std::string expected;
  };
  // Shared by most rows. With the channels output and input it expands to c.input.x and
  // c.output.x.
  const std::string templated = rule("c.{channel}.x");
  // clang-format off
  const Case cases[] = {
      {R"(["output","input"])", "{\"configuration_path\":" + templated + "}", "ok | r c.input.x E | r c.output.x E"},
      {R"(["input","input"])", "{\"configuration_path\":" + templated + "}", "ok | r c.input.x E | r c.input.x E"},
      {R"(["tool","input",5,"session"])", "{\"configuration_path\":" + templated + "}", "ok | r c.input.x E"},
      {R"(["tool","session"])", "{\"configuration_path\":" + templated + "}",
       "r: c.{channel}.x templates a channel but its control declares no input/output channel the parameter admits"},
      {R"(["tool","session"])", "{\"configuration_path\":" + rule("c.x") + "}", "ok | r c.x E"},
      // A parameter's own channels filter; an empty list admits nothing, a string is no filter.
      {R"(["input","output"])", "{\"channels\":[\"output\",3],\"configuration_path\":" + templated + "}",
       "ok | r c.output.x E"},
      {R"(["input","output"])", "{\"channels\":[],\"configuration_path\":" + templated + "}",
       "r: c.{channel}.x templates a channel but its control declares no input/output channel the parameter admits"},
      {R"(["input","output"])", "{\"channels\":\"input\",\"configuration_path\":" + templated + "}",
       "ok | r c.input.x E | r c.output.x E"},
      {R"(["input"])", "{\"configuration_path\":" + rule("c.{channel}.x.{channel}") + "}",
       "r: c.{channel}.x.{channel} carries more than one {channel} placeholder"},
      {R"(["input"])", "{\"configuration_path\":" + rule("c.{side}.x") + "}",
       "r: c.{side}.x still carries a placeholder after channel expansion"},
      {R"(["input"])", "{\"configuration_path\":" + rule("c.{channel}.{x") + "}",
       "r: c.input.{x still carries a placeholder after channel expansion"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The other two catalogs add nothing, so each rule or error in the outcome comes from the one
    // control.
    EXPECT_EQ(outcome(one_control(c.channels, "[" + c.parameter + "]"), kNoRecipes, kNoPolicies), c.expected)
        << c.channels << " " << c.parameter;
  }
  // A control without execution channels has none.
  EXPECT_EQ(
      outcome(R"({"controls":[{"parameters":[{"configuration_path":)" + templated + "}]}]}", kNoRecipes, kNoPolicies),
      "r: c.{channel}.x templates a channel but its control declares no input/output channel the parameter "
      "admits");
}

// Members are needed in the order rule_id, path_pattern, evidence_impact, value_kind, and the
// first one missing is named after the list that held the rule. An unknown evidence_impact is
// reported even when value_kind is missing too, with quotes, backslashes and newlines escaped. An
// unknown value_kind is no error: Array gives an ordinary rule, and only the exact words array and
// object give a container.
TEST(ConfigPathRuleSet, RuleObjects) {
  struct Case {
    std::string configuration_path;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"null", "parameters: rule_id"},
      {R"({"rule_id":1})", "parameters: rule_id"},
      {R"({"rule_id":"r"})", "parameters: path_pattern"},
      {R"({"rule_id":"r","path_pattern":"p"})", "parameters: evidence_impact"},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"Enforcement"})",
       "r: unknown evidence_impact \"Enforcement\""},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"a\"b\\c\n"})",
       "r: unknown evidence_impact \"a\\\"b\\\\c\\n\""},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"operational"})", "parameters: value_kind"},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"operational","value_kind":"Array"})", "ok | r p O"},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"enforcement","value_kind":"array"})", "ok | r p EC"},
      {R"({"rule_id":"r","path_pattern":"p","evidence_impact":"enforcement","value_kind":"object","x":1})",
       "ok | r p EC"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The channel list is empty here, which does no harm because none of these patterns carries a
    // placeholder.
    EXPECT_EQ(
        outcome(one_control("[]", "[{\"configuration_path\":" + c.configuration_path + "}]"), kNoRecipes, kNoPolicies),
        c.expected)
        << c.configuration_path;
  }
}

// Shows which members of each catalog hold rules: parameters in controls, observed_series in
// recipes, and both parameters and grounding_paths in policies. Equal rules from different
// catalogs are all kept, so the first row lists p twice. The {channel} placeholder is expanded for
// controls only and refused in the other two catalogs.
TEST(ConfigPathRuleSet, CatalogWalks) {
  // One rule used in several places, so the number of p entries in an outcome tells how many of
  // those places were read.
  const std::string r = rule("p");
  const std::string one_recipe = R"({"recipes":[{"observed_series":[{"configuration_path":)" + r + "}]}]}";
  struct Case {
    std::string control, drift, evaluation, expected;
  };
  // clang-format off
  const Case cases[] = {
      // Elements without the walked members are passed over.
      {R"({"controls":[1,{"parameters":{}},{"parameters":[2,{"x":1},{"configuration_path":)" + r + "}]}]}",
       R"({"recipes":[{"observed":[]},{"observed_series":[{}]}]})",
       R"({"policies":[{"parameters":[{"configuration_path":)" + r + R"(}]},{"grounding_paths":{}}]})",
       "ok | r p E | r p E"},
      {std::string(kNoControls), one_recipe, std::string(kNoPolicies), "ok | r p E"},
      // Only observed series count in the drift catalog.
      {std::string(kNoControls),
       R"({"recipes":[{"request_signal_binding":{"configuration_path":)" + r + R"(},"feature_configuration_paths":{"features":)" + r +
           R"(}}],"request_signal_definitions_configuration_path":)" + r + "}",
       grounding(r), "ok | r p E"},
      {std::string(kNoControls), R"({"recipes":[{"observed_series":[{"configuration_path":)" + rule("d.{channel}") + "}]}]}",
       std::string(kNoPolicies), "r: d.{channel} carries a placeholder this catalog may not declare"},
      {std::string(kNoControls), std::string(kNoRecipes), grounding(rule("g.{x}")),
       "r: g.{x} carries a placeholder this catalog may not declare"},
      {std::string(kNoControls), std::string(kNoRecipes), grounding("\"judge.enabled\""), "grounding_paths: rule_id"},
      {std::string(kNoControls), R"({"recipes":[{"observed_series":[{"configuration_path":{"rule_id":"r"}}]}]})",
       std::string(kNoPolicies), "observed_series: path_pattern"},
      {std::string(kNoControls), std::string(kNoRecipes), std::string(kNoPolicies),
       "no configuration_path rule is declared by any catalog"},
      {"{}", std::string(kNoRecipes), std::string(kNoPolicies), "controls is not an array"},
      {"[]", std::string(kNoRecipes), std::string(kNoPolicies), "controls is not an array"},
      {std::string(kNoControls), R"({"recipes":{}})", std::string(kNoPolicies), "recipes is not an array"},
      {std::string(kNoControls), std::string(kNoRecipes), R"({"policies":1})", "policies is not an array"},
      // Every text is parsed before any rule is read.
      {one_control("[]", "[{\"configuration_path\":null}]"), std::string(kNoRecipes), "{",
       "evaluation-policy catalog: EOF while parsing an object at line 1 column 1"},
      {"[1,]", std::string(kNoRecipes), std::string(kNoPolicies), "control catalog: trailing comma at line 1 column 4"},
      {std::string(kNoControls), "{} x", std::string(kNoPolicies),
       "drift recipe catalog: trailing characters at line 1 column 4"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // All three texts are printed on failure, since a row may vary any of them.
    EXPECT_EQ(outcome(c.control, c.drift, c.evaluation), c.expected) << c.control << "\n"
                                                                     << c.drift << "\n"
                                                                     << c.evaluation;
  }
}

// The slot stores the result of its first build, error included. Later calls hand back that same
// object without running the builder again.
TEST(ConfigPathRuleSet, FailedBuildIsKeptAndNotRetried) {
  int builds = 0;
  // The control catalog is cut off after its first brace, so the build fails while parsing. The
  // captured counter records how often the builder runs.
  RuleSetSlot slot([&] {
    ++builds;
    return ConfigPathRuleSet::from_catalogs("{", kNoRecipes, kNoPolicies);
  });
  const auto& first = slot.get();
  const auto& second = slot.get();
  EXPECT_EQ(builds, 1);
  ASSERT_FALSE(first);
  // Comparing addresses proves that one stored result is shared; an equal copy would not pass.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.error(),
            ProjectionError::catalog("control catalog: EOF while parsing an object at line 1 column 1"));
}

// ---- projection ----------------------------------------------------------------------------------

TEST(EnforcementProjection, WorkedExample) {
  // Covers the main effects at once: mode, note, daily_cap_usd and server are dropped, and the
  // rules entry holding only a note vanishes. The entry with id b then moves from index 2 to index
  // 1.
  constexpr std::string_view kConfig =
      R"({"controls":{"input":{"privacy_detector":{"enabled":true,"mode":"x"},"term_rules":{"rules":[)"
      R"({"id":"a","note":"n"},{"note":"m"},{"id":"b","words":["w1","w2"]}]}}},)"
      R"("judge":{"daily_cap_usd":5,"enabled":true},"server":{"port":8080}})";
  constexpr std::string_view kProjection =
      R"({"controls":{"input":{"privacy_detector":{"enabled":true},"term_rules":{"rules":[{"id":"a"},)"
      R"({"id":"b","words":["w1","w2"]}]}}},"judge":{"enabled":true}})";
  EXPECT_EQ(project(kConfig, shipped_set()), kProjection);
  // The digest is taken over the projected text and not over the input, so a change to a dropped
  // member such as server.port leaves it the same.
  EXPECT_EQ(enforcement_config_hash(kConfig, shipped_set()), crypto::sha256_hex(kProjection));

  // The same configuration as a file, through its identity.
  auto identity = config_identity::canonical_config_identity(
      "[server]\nport = 8080\n\n[judge]\ndaily_cap_usd = 5\nenabled = true\n\n"
      "[controls.input.privacy_detector]\nenabled = true\nmode = \"x\"\n\n"
      "[[controls.input.term_rules.rules]]\nid = \"a\"\nnote = \"n\"\n\n"
      "[[controls.input.term_rules.rules]]\nnote = \"m\"\n\n"
      "[[controls.input.term_rules.rules]]\nid = \"b\"\nwords = [\"w1\", \"w2\"]\n");
  // The TOML text spells out the same settings as kConfig, so going through the canonical identity
  // must not change the projection.
  ASSERT_TRUE(identity);
  EXPECT_EQ(project(identity->canonical_json, shipped_set()), kProjection);

  // Operational rules cover leaves only when asked for.
  EXPECT_EQ(project(R"({"judge":{"daily_cap_usd":5,"enabled":false,"tier":"t"}})", shipped_set()),
            R"({"judge":{"enabled":false}})");
  // With enforcement_only off, the operational rules count as well, which brings back
  // daily_cap_usd and tier from the same input.
  EXPECT_EQ(project(R"({"judge":{"daily_cap_usd":5,"enabled":false,"tier":"t"}})", shipped_set(), false),
            R"({"judge":{"daily_cap_usd":5,"enabled":false,"tier":"t"}})");
}

// Walks through the filter row by row: which leaves survive, how containers keep their contents,
// how indices and dotted names are rebuilt, and which inputs are not a single JSON object. When
// two spellings lead to the same path, as with a nested judge.enabled and a dotted one, the later
// one in the text wins.
TEST(EnforcementProjection, LeafFilterAndRebuilding) {
  // Twelve elements are needed to tell numeric order from text order, because as text [10] and
  // [11] sort before [2].
  std::string twelve_in = R"({"controls":{"output":{"term_rules":{"rules":[)";
  std::string twelve_out = twelve_in;
  // Each element loses its x and keeps its id, so any reordering shows up in the ids r0 to r11.
  for (int i = 0; i < 12; ++i) {
    twelve_in += (i ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) + R"(","x":1})";
    twelve_out += (i ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) + R"("})";
  }
  twelve_in += "]}}}}";
  twelve_out += "]}}}}";

  struct Case {
    std::string config;
    std::string projection;
  };
  // clang-format off
  const Case cases[] = {
      {"{}", "{}"},
      {R"({"server":{"port":8080},"tenants":{"a":{"rps":1}}})", "{}"},
      // drift.metrics is a container rule: an empty value, a table and an array of tables are kept whole.
      {R"({"drift":{"metrics":[],"window":7}})", R"({"drift":{"metrics":[]}})"},
      {R"({"drift":{"metrics":{}}})", R"({"drift":{"metrics":{}}})"},
      {R"({"drift":{"metrics":{"a":1,"b":{"c":[1,{"d":null}]}}}})", R"({"drift":{"metrics":{"a":1,"b":{"c":[1,{"d":null}]}}}})"},
      {R"({"drift":{"metrics":[{"id":"x","deep":{"a":[{"b":[]}]}},{"id":"y"}]}})",
       R"({"drift":{"metrics":[{"deep":{"a":[{"b":[]}]},"id":"x"},{"id":"y"}]}})"},
      // Two indices in one segment are not an element of the governed array.
      {R"({"drift":{"metrics":[[1,2]]}})", "{}"},
      // "rules[]" matches indexed segments only, and no rule names the rules member itself.
      {R"({"controls":{"output":{"output_requirements":{"rules":{"on_detect":"block"}}}}})", "{}"},
      {R"({"controls":{"input":{"term_rules":{"enabled":true,"rules":[]}}}})",
       R"({"controls":{"input":{"term_rules":{"enabled":true}}}})"},
      {R"({"controls":{"output":{"output_requirements":{"rules":[{"schema":{"type":"object","required":["a"]}}]}}}})",
       R"({"controls":{"output":{"output_requirements":{"rules":[{"schema":{"required":["a"],"type":"object"}}]}}}})"},
      // Numeric index order, gaps closed.
      {twelve_in, twelve_out},
      {R"({"controls":{"input":{"term_rules":{"rules":[{"x":1},{"x":2},{"words":["a"]}]}}}})",
       R"({"controls":{"input":{"term_rules":{"rules":[{"words":["a"]}]}}}})"},
      // Member names are split like paths and rebuilt as nested objects.
      {R"({"judge.enabled":true})", R"({"judge":{"enabled":true}})"},
      {R"({"judge":{"enabled":true},"judge.enabled":false})", R"({"judge":{"enabled":false}})"},
      {R"({"judge.enabled":false,"judge":{"enabled":true}})", R"({"judge":{"enabled":true}})"},
      {R"({"":true,"x":{"":1}})", "{}"},
      {R"({"":{"judge":{"enabled":true}}})", R"({"judge":{"enabled":true}})"},
      {R"({"sampling":{"l1_rate":0.05,"l2_rate":1E-3}})", R"({"sampling":{"l1_rate":0.05,"l2_rate":0.001}})"},
      // Not one JSON object.
      {"[]", "InvalidConfig"},
      {R"("s")", "InvalidConfig"},
      {"5", "InvalidConfig"},
      {"{} {}", "InvalidConfig"},
      {"", "InvalidConfig"},
      {"{\"a\":}", "InvalidConfig"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(project(c.config, shipped_set()), c.projection) << c.config;

  // An empty projection is still hashed, as the two characters of an empty object.
  EXPECT_EQ(enforcement_config_hash("{}", shipped_set()), crypto::sha256_hex("{}"));
  EXPECT_EQ(enforcement_config_hash("[]", shipped_set()).error(), ProjectionError::invalid_config());
}

// A number too large for canonical JSON matters only if its leaf is kept. The same 1e999 fails the
// projection under a, which has a rule, and is dropped unnoticed under b, which has none.
TEST(EnforcementProjection, Canonicalization) {
  // The first rule covers the single leaf a. The second is a container, so it keeps whatever lies
  // below box at any depth.
  const ConfigPathRuleSet rules =
      set_of(rule("a") + "," +
             R"({"rule_id":"box","path_pattern":"box","evidence_impact":"enforcement","value_kind":"object"})");
  EXPECT_EQ(project(R"({"a":1e999,"b":1e999})", rules), "Canonicalization");
  EXPECT_EQ(project(R"({"a":1,"b":1e999})", rules), R"({"a":1})");
  EXPECT_EQ(enforcement_config_hash(R"({"a":-1e999})", rules).error(), ProjectionError::canonicalization());

  // A member name of many dots under a container makes a deep value; past the limit it is refused.
  const auto dotted = [](std::size_t segments) {
    // Builds one member name out of the given number of s segments. With box in front, the path
    // has one step more than that number.
    std::string name = "s";
    for (std::size_t i = 1; i < segments; ++i) name += ".s";
    return R"({"box":{")" + name + R"(":1}})";
  };
  // The limit minus one segments plus box reaches the limit exactly, which is still accepted. The
  // check further down adds one segment and goes past it.
  auto deep_ok = projection(dotted(kMaxProjectionDepth - 1), rules, true);
  ASSERT_TRUE(deep_ok);
  EXPECT_TRUE(deep_ok->starts_with(R"({"box":{"s":{"s":{"s":)"));
  EXPECT_EQ(project(dotted(kMaxProjectionDepth), rules), "Canonicalization");
  // A name far beyond the limit has to end in the same ordinary error.
  EXPECT_EQ(project(dotted(200'000), rules), "Canonicalization");
}

// A segment qualifies when it ends in exactly one bracketed run of digits, and the result is the
// text before it. That text may be empty, as for [3]. Signs, letters, empty brackets, a second
// index or text after the bracket all give no result.
TEST(EnforcementProjection, StripIndex) {
  const std::pair<const char*, const char*> qualifying[] = {{"rules[12]", "rules"}, {"[3]", ""}, {"a.b[0]", "a.b"}};
  for (const auto& [segment, name] : qualifying) EXPECT_EQ(strip_index(segment), name) << segment;
  for (const char* segment :
       {"rules", "rules[]", "rules[1a]", "rules[1]x", "rules[0][1]", "rules[+1]", "rules[-1]", "["}) {
    EXPECT_FALSE(strip_index(segment)) << segment;
  }
}

// The digest is the SHA-256 of the projection of the canonical form of a realistic file.
TEST(EnforcementProjection, RealisticConfiguration) {
  // Binary mode hands over the bytes of the file as they are, without line ending conversion.
  std::ifstream in(VARNEL_TEST_DATA_DIR "/fixtures/varnel.toml", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto identity = config_identity::canonical_config_identity(bytes.str());
  ASSERT_TRUE(identity);
  auto text = projection(identity->canonical_json, shipped_set(), true);
  ASSERT_TRUE(text);
  // Strings inside the metrics stay exactly as written, so the JSON text in metrics_json keeps its
  // double space; only the members around it are sorted.
  EXPECT_EQ(*text,
            R"({"controls":{"input":{"privacy_detector":{"enabled":true,"on_detect":"redact","profile":"safe_harbor"},)"
            R"("prompt_attack_detector":{"enabled":true,"on_detect":"block","threshold":0.7},"term_rules":{"rules":[)"
            R"({"case_sensitive":false,"id":"competitors","on_detect":"flag","words":["Globex","Initech"]},)"
            R"({"id":"internal-codenames","match_kind":"substring","words":["Project Bluebird","Nightjar"]}]}},)"
            R"("output":{"grounding_check":{"enabled":true,"on_detect":"flag","threshold":0.7},"output_requirements":)"
            R"({"enabled":true,"rules":[{"on_detect":"flag","requirement":"json","schema":["answer","sources"],)"
            R"("validate_formats":true},{"on_detect":"block","requirement":"non_empty"}]},"privacy_detector":)"
            R"({"enabled":true,"on_detect":"block"}}},"drift":{"metrics":[{"id":"charter.response.length_bytes",)"
            R"("metrics_json":"{ \"b\": 2,  \"a\": 1 }","window_days":7},{"bands":[[0,0.1],[0.1,0.25]],)"
            R"("history":["{\"generated_at\": 1}"],"id":"charter.runtime_outcome.block_rate"}]},)"
            R"("judge":{"enabled":true,"prompt_path":"prompts/judge.md","prompt_sha256":)"
            R"("c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00"},)"
            R"("sampling":{"l1_rate":0.05,"l2_rate":0.001}})");
  EXPECT_EQ(enforcement_config_hash(identity->canonical_json, shipped_set()), crypto::sha256_hex(*text));
}

// ---- against a plain reading of the rules ---------------------------------------------------------
//
// The projection as its rules read: every leaf path written out in full, the leaves in path order, each
// tried against every rule, kept paths cut into steps and rebuilt from the root. Slow on deep or long
// inputs, and plain enough to check by eye; the library must give the same bytes on any input.
namespace plain {

using LeafMap = std::map<std::string, json::Value>;

// Collects leaves under their full paths. An empty object or array is a leaf itself and is stored
// as a value, since there is nothing below it to walk.
void flatten(const json::Value& value, const std::string& path, LeafMap& leaves) {
  if (value.is_object() && !value.as_object().empty()) {
    for (const json::Member& m : value.as_object()) {
      // No dot is added while the path is empty, so a member below an empty name gets the same
      // path as one at the root. The object {"":{"judge":{"enabled":true}}} yields judge.enabled.
      flatten(m.value, path.empty() ? m.name : path + "." + m.name, leaves);
    }
  } else if (value.is_array() && !value.as_array().empty()) {
    const json::Array& items = value.as_array();
    for (std::size_t i = 0; i < items.size(); ++i) flatten(items[i], path + "[" + std::to_string(i) + "]", leaves);
  } else if (!path.empty()) {
    // Different members can spell the same path, and the one visited last replaces the earlier
    // value. Leaves whose whole path is empty never get here.
    leaves.insert_or_assign(path, value);
  }
}

// Keeps empty pieces, so there is always one piece more than there are separators: a..b gives a,
// an empty piece and b, and an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = text.find(at); i != std::string_view::npos; i = text.find(at, start)) {
    pieces.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// Either a member name or an array index. name has a meaning only when is_index is false, and
// index only when it is true.
struct Step {
  bool is_index = false;
  std::string name;
  std::uint64_t index = 0;
};

// Turns a path into the steps from the root to its leaf. For example, a[01].b becomes field a,
// index 1, field b, so indices that differ only in leading zeros end up in the same place.
std::vector<Step> steps_of(std::string_view path) {
  std::vector<Step> steps;
  for (const std::string& segment : split(path, '.')) {
    const std::size_t bracket = segment.find('[');
    // The field step is added even when the name is empty, so [0] becomes a field with an empty
    // name followed by index 0.
    steps.push_back({false, segment.substr(0, bracket), 0});
    if (bracket == std::string::npos) continue;
    std::vector<std::string> pieces = split(std::string_view(segment).substr(bracket + 1), '[');
    for (std::string piece : pieces) {
      // A piece without its closing bracket at the end adds no step: in a[0]b the piece is 0]b,
      // which leaves only the field a[0]b is cut to, namely a.
      if (!piece.ends_with(']')) continue;
      piece.pop_back();
      // One leading plus sign is accepted, so [+1] means index 1, while [-1] fails the digit test
      // below and adds no step.
      if (piece.starts_with('+')) piece.erase(0, 1);
      if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) continue;
      // stoull throws on values that do not fit, so they are skipped first. For two strings of 20
      // digits, text order equals numeric order, which makes the string comparison valid.
      if (piece.size() > 20 || (piece.size() == 20 && piece > "18446744073709551615")) continue;
      steps.push_back({true, {}, std::stoull(piece)});
    }
  }
  return steps;
}

// One place in the rebuilt document. Different leaves can give the same node a value, items and
// fields at once, and into_json settles which of them counts.
struct Node {
  std::optional<json::Value> value;
  std::map<std::string, std::unique_ptr<Node>> fields;
  std::map<std::uint64_t, std::unique_ptr<Node>> items;

  // Consumes the tree. A value set directly wins over everything below the node, and items win
  // over fields.
  json::Value into_json() && {
    if (value) return std::move(*value);
    if (!items.empty()) {
      json::Array array;
      // The map yields the indices in numeric order and only the elements are copied out, so kept
      // indices 2 and 10 become positions 0 and 1.
      for (auto& [index, item] : items) array.push_back(std::move(*item).into_json());
      return json::Value::array(std::move(array));
    }
    json::Object object;
    for (auto& [name, field] : fields) object.push_back({name, std::move(*field).into_json()});
    return json::Value::object(std::move(object));
  }
};

std::string projection(std::string_view text, const ConfigPathRuleSet& rules, bool enforcement_only) {
  auto config = json::parse(text);
  if (!config || !config->is_object()) return "InvalidConfig";
  LeafMap leaves;
  flatten(*config, "", leaves);
  Node root;
  bool kept_any = false;
  for (auto& [path, value] : leaves) {
    // Matching relies on the library's own covers, so the random comparison exercises flattening,
    // filtering and rebuilding around it.
    const bool kept = std::ranges::any_of(rules.rules(), [&](const PathRule& rule) {
      return (rule.enforcement || !enforcement_only) && covers(path, rule);
    });
    if (!kept) continue;
    const std::vector<Step> steps = steps_of(path);
    // Checked before any node is made, which also bounds the recursion of into_json. The count
    // includes index steps, not just fields.
    if (steps.size() > kMaxProjectionDepth) return "Canonicalization";
    Node* node = &root;
    for (const Step& step : steps) {
      std::unique_ptr<Node>& slot = step.is_index ? node->items[step.index] : node->fields[step.name];
      if (!slot) slot = std::make_unique<Node>();
      node = slot.get();
    }
    // Leaves arrive in path order, so when two paths lead to one node the later one stands: a[01]
    // sorts before a[1], and the value of a[1] is kept.
    node->value = value;
    kept_any = true;
  }
  if (!kept_any) return "{}";
  // Fails for a kept number that canonical JSON cannot hold, such as 1e999, just as the library
  // call must.
  auto canonical = crypto::canonical_json(std::move(root).into_json());
  return canonical ? *canonical : "Canonicalization";
}

}  // namespace plain

// A xorshift generator, so a fixed seed repeats the same numbers on every run and a failing trial
// can be reproduced. The seed must not be zero, because the state would then stay zero forever.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Returns a number from 0 to n - 1. n must be greater than zero, as it is the divisor.
  std::size_t below(std::size_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::size_t>(state_ % n);
  }
  template <class T, std::size_t N>
  const T& pick(const T (&options)[N]) {
    return options[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Member names and pattern segments built from a few pieces, so that paths often meet: dots and
// brackets in names, indices spelt with zeros and signs, empty names.
std::string random_name(Random& r) {
  // a and b are listed twice to double their chance, which makes shared paths more frequent. The
  // last piece is one more than the largest 64-bit index.
  static const std::string kPieces[] = {"a",
                                        "b",
                                        "a",
                                        "b",
                                        ".",
                                        "[",
                                        "]",
                                        "0",
                                        "1",
                                        "[0]",
                                        "[1]",
                                        "[01]",
                                        "[+1]",
                                        "[-1]",
                                        "",
                                        "a.b",
                                        "[18446744073709551616]"};
  std::string name;
  // Joins one or two pieces, so a followed by [01] gives a member name that reads like an array
  // element.
  for (std::size_t n = r.below(2) + 1; n > 0; --n) name += r.pick(kPieces);
  return name;
}

json::Value random_value(Random& r, int depth) {
  // From depth 4 on, only kinds 0 to 5 are drawn. None of them has children, which is what ends
  // the recursion.
  const std::size_t kind = depth >= 4 ? r.below(6) : r.below(9);
  switch (kind) {
    case 0: return json::Value();
    case 1: return json::Value::boolean(r.below(2) == 0);
    // About one number in forty is 1e999, so the canonicalization error comes up too, though only
    // in trials where that leaf is kept.
    case 2: return json::Value::number(r.below(40) == 0 ? "1e999" : std::to_string(r.below(100)) + ".5");
    case 3: return json::Value::string(random_name(r));
    case 4: return json::Value::array();
    case 5: return json::Value::object();
    case 6: {
      json::Array items;
      // Now and then twelve elements, so that "[10]" sorts before "[2]" in the paths.
      for (std::size_t n = depth <= 2 && r.below(4) == 0 ? 12 : r.below(3) + 1; n > 0; --n) {
        items.push_back(random_value(r, depth + 1));
      }
      return json::Value::array(std::move(items));
    }
    // Stands for kinds 7 and 8 when the draw allows them, so filled objects are twice as likely as
    // filled arrays.
    default: {
      json::Value object = json::Value::object();
      for (std::size_t n = r.below(5) + 1; n > 0; --n) object.set(random_name(r), random_value(r, depth + 1));
      return object;
    }
  }
}

ConfigPathRuleSet random_rules(Random& r) {
  // Mixes segments with empty brackets, which match indexed elements, with odd spellings such as
  // a[01] and 1] that must be treated alike by both routes.
  static const std::string kSegments[] = {"a", "b", "a[]", "b[]", "[]", "0", "a[0]", "a[01]", "", "1]"};
  std::string rules;
  for (std::size_t n = r.below(4) + 1; n > 0; --n) {
    std::string pattern;
    // The dot depends on the pattern built so far, so an empty first segment leaves no trace,
    // while an empty last one leaves a trailing dot as in a.
    for (std::size_t k = r.below(3) + 1; k > 0; --k) pattern += (pattern.empty() ? "" : ".") + r.pick(kSegments);
    json::Value rule = json::Value::object();
    rule.set("rule_id", json::Value::string("r" + std::to_string(n)));
    rule.set("path_pattern", json::Value::string(pattern));
    // About a quarter of the rules are operational, which gives the two enforcement_only modes
    // different results to agree on. Half of all rules are containers.
    rule.set("evidence_impact", json::Value::string(r.below(4) == 0 ? "operational" : "enforcement"));
    rule.set("value_kind", json::Value::string(r.below(2) == 0 ? "array" : "string"));
    rules += (rules.empty() ? "" : ",") + json::write_compact(rule);
  }
  return set_of(rules);
}

// Compares the two routes byte for byte, first with random rules and then with the shipped ones.
TEST(EnforcementProjection, AgreesWithAPlainReadingOfTheRules) {
  Random r(0x5EED5EED5EEDull);
  for (int trial = 0; trial < 2000; ++trial) {
    const ConfigPathRuleSet rules = random_rules(r);
    json::Value config = json::Value::object();
    for (std::size_t n = r.below(5) + 1; n > 0; --n) config.set(random_name(r), random_value(r, 1));
    const std::string text = json::write_compact(config);
    // Each random pair is tried in both modes, so 2000 trials make 4000 comparisons.
    for (const bool enforcement_only : {true, false}) {
      ASSERT_EQ(project(text, rules, enforcement_only), plain::projection(text, rules, enforcement_only))
          << text << "\nrules:" << [&] {
               // This list of rules is built only when the assertion fails, since the streamed
               // message is not evaluated otherwise.
               std::string listed;
               for (const PathRule& rule : rules.rules())
                 listed += " " + rule.path_pattern + (rule.enforcement ? " E" : " O") + (rule.container ? "C" : "");
               return listed;
             }();
    }
  }
  // And on the shipped rules.
  for (int trial = 0; trial < 300; ++trial) {
    // Fully random names would hardly ever match a shipped rule. Placing the value under
    // drift.metrics, a container rule, makes real content reach the rebuilding step.
    json::Value drift = json::Value::object();
    drift.set("metrics", random_value(r, 1));
    json::Value config = json::Value::object();
    config.set("drift", std::move(drift));
    config.set(random_name(r), random_value(r, 1));
    const std::string text = json::write_compact(config);
    ASSERT_EQ(project(text, shipped_set()), plain::projection(text, shipped_set(), true)) << text;
  }
}

}  // namespace
}  // namespace varnel::enforcement_projection
