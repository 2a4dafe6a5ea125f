#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "governance/enforcement_projection.h"
#include "governance/shipped_catalogs.h"
#include "governance/shipped_rule_set.h"
#include "platform/json/reader.h"
#include "schemas/runtime/self_hash.h"
#include "schemas/signatures/signature_set_v1.h"
#include "test_support.h"

namespace varnel::enforcement_projection {
namespace {

using projection_test::shipped_set;
using test_support::parse;

constexpr bool kEnf = true;   // evidence impact "enforcement"
constexpr bool kOps = false;  // "operational"
constexpr bool kBox = true;   // container rule
constexpr bool kLeaf = false;

TEST(ShippedCatalogs, RuleSetIsTheDeclaredOne) {
  // clang-format off
  const std::vector<PathRule> expected = {
      {"rule.drift.metrics.charter.distribution_distance.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.distribution_divergence.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.distribution_equality.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.input_output_divergence.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.population_stability.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.request.digit_ratio", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.request.symbol_ratio", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.character_entropy", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.citation_missing_rate", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.digit_ratio", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.format.json_valid_rate", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.latency.total_ms", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.length_bytes", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.readability_grade", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.refusal_phrase_rate", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.repetition_ratio", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.response.symbol_ratio", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.runtime_outcome.block_rate", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.runtime_outcome.content_safety_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.runtime_outcome.flag_rate", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.runtime_outcome.grounding_score", "drift.metrics", kEnf, kBox},
      {"rule.drift.metrics.charter.runtime_outcome.prompt_attack_score", "drift.metrics", kEnf, kBox},
      {"rule.input.clinical_relevance.enabled", "controls.input.clinical_relevance.enabled", kEnf, kLeaf},
      {"rule.input.clinical_relevance.on_detect", "controls.input.clinical_relevance.on_detect", kEnf, kLeaf},
      {"rule.input.clinical_relevance.threshold", "controls.input.clinical_relevance.threshold", kEnf, kLeaf},
      {"rule.input.prompt_attack_detector.enabled", "controls.input.prompt_attack_detector.enabled", kEnf, kLeaf},
      {"rule.input.prompt_attack_detector.on_detect", "controls.input.prompt_attack_detector.on_detect", kEnf, kLeaf},
      {"rule.input.prompt_attack_detector.threshold", "controls.input.prompt_attack_detector.threshold", kEnf, kLeaf},
      {"rule.judge.daily_cap_usd", "judge.daily_cap_usd", kOps, kLeaf},
      {"rule.judge.enabled", "judge.enabled", kEnf, kLeaf},
      {"rule.judge.prompt_path", "judge.prompt_path", kEnf, kLeaf},
      {"rule.judge.prompt_sha256", "judge.prompt_sha256", kEnf, kLeaf},
      {"rule.judge.tier", "judge.tier", kOps, kLeaf},
      {"rule.output.citation_requirement.enabled", "controls.output.citation_requirement.enabled", kEnf, kLeaf},
      {"rule.output.citation_requirement.min_citations", "controls.output.citation_requirement.min_citations", kEnf, kLeaf},
      {"rule.output.citation_requirement.on_detect", "controls.output.citation_requirement.on_detect", kEnf, kLeaf},
      {"rule.output.grounding_check.enabled", "controls.output.grounding_check.enabled", kEnf, kLeaf},
      {"rule.output.grounding_check.on_detect", "controls.output.grounding_check.on_detect", kEnf, kLeaf},
      {"rule.output.grounding_check.threshold", "controls.output.grounding_check.threshold", kEnf, kLeaf},
      {"rule.output.harmful_content_classifier.enabled", "controls.output.harmful_content_classifier.enabled", kEnf, kLeaf},
      {"rule.output.harmful_content_classifier.model", "controls.output.harmful_content_classifier.model", kEnf, kLeaf},
      {"rule.output.harmful_content_classifier.on_detect", "controls.output.harmful_content_classifier.on_detect", kEnf, kLeaf},
      {"rule.output.output_requirements.enabled", "controls.output.output_requirements.enabled", kEnf, kLeaf},
      {"rule.output.output_requirements.on_detect", "controls.output.output_requirements.rules[].on_detect", kEnf, kLeaf},
      {"rule.output.output_requirements.requirement", "controls.output.output_requirements.rules[].requirement", kEnf, kLeaf},
      {"rule.output.output_requirements.schema", "controls.output.output_requirements.rules[].schema", kEnf, kBox},
      {"rule.output.output_requirements.validate_formats", "controls.output.output_requirements.rules[].validate_formats", kEnf, kLeaf},
      {"rule.privacy_detector.enabled", "controls.input.privacy_detector.enabled", kEnf, kLeaf},
      {"rule.privacy_detector.enabled", "controls.output.privacy_detector.enabled", kEnf, kLeaf},
      {"rule.privacy_detector.on_detect", "controls.input.privacy_detector.on_detect", kEnf, kLeaf},
      {"rule.privacy_detector.on_detect", "controls.output.privacy_detector.on_detect", kEnf, kLeaf},
      {"rule.privacy_detector.profile", "controls.input.privacy_detector.profile", kEnf, kLeaf},
      {"rule.privacy_detector.profile", "controls.output.privacy_detector.profile", kEnf, kLeaf},
      {"rule.sampling.l1_rate", "sampling.l1_rate", kEnf, kLeaf},
      {"rule.sampling.l2_rate", "sampling.l2_rate", kEnf, kLeaf},
      {"rule.secrets_detector.enabled", "controls.input.secrets_detector.enabled", kEnf, kLeaf},
      {"rule.secrets_detector.enabled", "controls.output.secrets_detector.enabled", kEnf, kLeaf},
      {"rule.secrets_detector.on_detect", "controls.input.secrets_detector.on_detect", kEnf, kLeaf},
      {"rule.secrets_detector.on_detect", "controls.output.secrets_detector.on_detect", kEnf, kLeaf},
      {"rule.secrets_detector.pattern_file", "controls.input.secrets_detector.pattern_file", kEnf, kLeaf},
      {"rule.secrets_detector.pattern_file", "controls.output.secrets_detector.pattern_file", kEnf, kLeaf},
      {"rule.secrets_detector.pattern_file_mode", "controls.input.secrets_detector.pattern_file_mode", kEnf, kLeaf},
      {"rule.secrets_detector.pattern_file_mode", "controls.output.secrets_detector.pattern_file_mode", kEnf, kLeaf},
      {"rule.term_rules.case_sensitive", "controls.input.term_rules.rules[].case_sensitive", kEnf, kLeaf},
      {"rule.term_rules.case_sensitive", "controls.output.term_rules.rules[].case_sensitive", kEnf, kLeaf},
      {"rule.term_rules.enabled", "controls.input.term_rules.enabled", kEnf, kLeaf},
      {"rule.term_rules.enabled", "controls.output.term_rules.enabled", kEnf, kLeaf},
      {"rule.term_rules.id", "controls.input.term_rules.rules[].id", kEnf, kLeaf},
      {"rule.term_rules.id", "controls.output.term_rules.rules[].id", kEnf, kLeaf},
      {"rule.term_rules.match_kind", "controls.input.term_rules.rules[].match_kind", kEnf, kLeaf},
      {"rule.term_rules.match_kind", "controls.output.term_rules.rules[].match_kind", kEnf, kLeaf},
      {"rule.term_rules.on_detect", "controls.input.term_rules.rules[].on_detect", kEnf, kLeaf},
      {"rule.term_rules.on_detect", "controls.output.term_rules.rules[].on_detect", kEnf, kLeaf},
      {"rule.term_rules.words", "controls.input.term_rules.rules[].words", kEnf, kBox},
      {"rule.term_rules.words", "controls.output.term_rules.rules[].words", kEnf, kBox},
  };
  // clang-format on
  const ConfigPathRuleSet& set = shipped_set();
  ASSERT_EQ(set.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(set.rules()[i], expected[i]) << "entry " << i;
  EXPECT_EQ(set.size(), 75u);
  EXPECT_EQ(set.enforcement_count(), 73u);
  EXPECT_EQ(std::ranges::count_if(set.rules(), [](const PathRule& r) { return r.container; }), 25);
}

TEST(ShippedCatalogs, BuiltOnceAndShared) {
  std::vector<const ConfigPathRuleSet*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &ConfigPathRuleSet::shipped()->get(); });
  }
  for (std::thread& t : threads) t.join();
  for (const ConfigPathRuleSet* s : seen) EXPECT_EQ(s, &shipped_set());
}

// The drift-recipe catalog holds rule-shaped objects outside the observed series; they give no rule.
TEST(ShippedCatalogs, DriftDecoysGiveNoRule) {
  const json::Value drift = parse(shipped_catalogs::drift_recipe_catalog());
  std::set<std::string> decoys;
  const auto add = [&](const json::Value* rule) {
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(rule->find("rule_id"), nullptr);
    EXPECT_EQ(rule->find("evidence_impact")->as_string(), "enforcement");
    decoys.insert(rule->find("rule_id")->as_string());
  };
  add(drift.find("request_signal_definitions_configuration_path"));
  for (const json::Value& recipe : drift.find("recipes")->as_array()) {
    add(recipe.find("request_signal_binding")->find("configuration_path"));
    for (const char* member : {"category_vocabularies", "features", "pattern_lists"}) {
      add(recipe.find("feature_configuration_paths")->find(member));
    }
  }
  EXPECT_GE(decoys.size(), 10u);
  for (const PathRule& rule : shipped_set().rules()) EXPECT_FALSE(decoys.contains(rule.rule_id)) << rule.rule_id;
}

TEST(ShippedCatalogs, Identities) {
  struct Case {
    std::string_view text;
    const char* schema;
    const char* catalog_id;
  };
  for (const Case& c :
       {Case{shipped_catalogs::control_catalog(), "varnel.control_catalog.v1", "controls"},
        Case{shipped_catalogs::drift_recipe_catalog(), "varnel.drift_recipe_catalog.v1", "drift-recipes"},
        Case{shipped_catalogs::evaluation_policy_catalog(), "varnel.evaluation_policy_catalog.v1",
             "evaluation-policy"}}) {
    const json::Value catalog = parse(c.text);
    EXPECT_EQ(catalog.find("schema")->as_string(), c.schema);
    EXPECT_EQ(catalog.find("catalog_id")->as_string(), c.catalog_id);
    EXPECT_EQ(catalog.find("catalog_version")->as_string(), "5.0.0");
  }
}

// The control catalog is a "varnel.control_catalog.v1" record whose catalog_sha256 is its self-hash:
// SHA-256 of the schema, a line feed and the canonical form without the hash and the signature set.
TEST(ShippedCatalogs, ControlCatalogSelfHash) {
  json::Value catalog = parse(shipped_catalogs::control_catalog());
  const std::string stored = catalog.find("catalog_sha256")->as_string();
  const schemas::SelfHashConvention convention{"varnel.control_catalog.v1", "catalog_sha256", "release_signature_set"};
  EXPECT_EQ(schemas::compute_self_hash(catalog, convention), stored);
  // The signature set is read for form by the record runtime.
  auto signatures = schemas::SignatureSetV1::read_from_value(*catalog.find("release_signature_set"));
  EXPECT_TRUE(signatures) << signatures.error();

  ASSERT_TRUE(catalog.erase("catalog_sha256"));
  ASSERT_TRUE(catalog.erase("release_signature_set"));
  auto preimage = crypto::canonical_json(catalog);
  ASSERT_TRUE(preimage);
  EXPECT_EQ(crypto::sha256_hex("varnel.control_catalog.v1\n" + *preimage), stored);
}

// The record shape that the catalog's readers hold it to: every member present, lists in their order.
TEST(ShippedCatalogs, ControlCatalogShape) {
  const json::Value catalog = parse(shipped_catalogs::control_catalog());
  const auto names = [](const json::Value& object) {
    std::set<std::string> out;
    for (const json::Member& m : object.as_object()) out.insert(m.name);
    return out;
  };
  EXPECT_EQ(names(catalog), (std::set<std::string>{"schema", "catalog_id", "catalog_version", "catalog_sha256",
                                                   "semantic_concept_catalog_sha256", "categories", "controls",
                                                   "release_signature_policy_sha256", "release_signature_set"}));
  std::vector<std::pair<std::string, std::string>> categories;
  for (const json::Value& c : catalog.find("categories")->as_array()) {
    categories.emplace_back(c.find("category_id")->as_string(), c.find("display_order")->number_text());
  }
  EXPECT_EQ(categories, (std::vector<std::pair<std::string, std::string>>{{"prompt_attack", "10"},
                                                                          {"privacy", "20"},
                                                                          {"lexical_policy", "30"},
                                                                          {"policy_conformity", "40"},
                                                                          {"grounding", "50"},
                                                                          {"content_safety", "80"}}));

  const std::set<std::string> control_members = {"control_id",
                                                 "category_id",
                                                 "title",
                                                 "description",
                                                 "lifecycle",
                                                 "satisfies",
                                                 "adversarial_robustness",
                                                 "availability",
                                                 "backend_requirement",
                                                 "execution",
                                                 "implementation_version",
                                                 "runtime_compatibility",
                                                 "cost_class",
                                                 "parameters",
                                                 "required_telemetry",
                                                 "required_secret_reference_classes",
                                                 "required_integrations",
                                                 "required_dependencies",
                                                 "capability_prerequisites",
                                                 "evidence_family",
                                                 "data_restrictions",
                                                 "standard_charter_eligible",
                                                 "documentation"};
  std::string previous_id;
  std::size_t parameters = 0, identity_keys = 0, local_models = 0;
  for (const json::Value& control : catalog.find("controls")->as_array()) {
    EXPECT_EQ(names(control), control_members);
    const std::string& id = control.find("control_id")->as_string();
    EXPECT_LT(previous_id, id);
    previous_id = id;
    std::string previous_parameter;
    for (const json::Value& p : control.find("parameters")->as_array()) {
      EXPECT_LT(previous_parameter, p.find("parameter_id")->as_string()) << id;
      previous_parameter = p.find("parameter_id")->as_string();
      const json::Value& rule = *p.find("configuration_path");
      EXPECT_EQ(rule.find("rule_id")->as_string(), "rule." + id + "." + previous_parameter);
      const bool indexed = rule.find("path_pattern")->as_string().find("[]") != std::string::npos;
      EXPECT_EQ(rule.find("identity_key") != nullptr, indexed) << rule.find("rule_id")->as_string();
      EXPECT_EQ(p.find("channels"), nullptr);
      identity_keys += indexed;
      ++parameters;
    }
    local_models += control.find("execution")->find("stage")->as_string() == "inline_local_model";
  }
  EXPECT_EQ(catalog.find("controls")->as_array().size(), 9u);
  EXPECT_EQ(parameters, 33u);
  EXPECT_EQ(identity_keys, 9u);
  EXPECT_EQ(local_models, 4u);
}

}  // namespace
}  // namespace varnel::enforcement_projection
