// The configuration path rule set of the enforcement projection, gathered from the catalogs.
//
// The catalogs are read as plain JSON: none of their records is validated and only the members named
// here are walked. The control catalog's rules sit in its controls' parameters and may template the
// channel; the drift-recipe catalog's in its recipes' observed series; the evaluation-policy catalog's
// in its policies' parameters and grounding paths. Rule-shaped objects anywhere else give no rule.

#include <algorithm>

#include "governance/enforcement_projection.h"
#include "governance/shipped_catalogs.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"

namespace varnel::enforcement_projection {

namespace {

// Templating is allowed in control catalog patterns alone, at most once per pattern; any other
// brace is an error in every catalog.
constexpr std::string_view kChannelPlaceholder = "{channel}";

using Rules = std::vector<PathRule>;
using Collected = std::expected<void, ProjectionError>;

// A null result covers three cases alike: `v` is not an object, the member is absent, or it is of
// another kind. The pointer leads into `v`, so the parsed catalog must outlive it.
const json::Value* array_member(const json::Value& v, std::string_view name) {
  const json::Value* member = v.is_object() ? v.find(name) : nullptr;
  return member != nullptr && member->is_array() ? member : nullptr;
}

const json::Value* object_member(const json::Value& v, std::string_view name) {
  const json::Value* member = v.is_object() ? v.find(name) : nullptr;
  return member != nullptr && member->is_object() ? member : nullptr;
}

const std::string* string_member(const json::Value& v, std::string_view name) {
  const json::Value* member = v.is_object() ? v.find(name) : nullptr;
  return member != nullptr && member->is_string() ? &member->as_string() : nullptr;
}

// The four members are required and checked in the order rule_id, path_pattern, evidence_impact,
// value_kind; the first one absent or not a string is named after `context`, as in "parameters:
// rule_id". A `value` that is not an object therefore fails on rule_id.
std::expected<PathRule, ProjectionError> path_rule(const json::Value& value, std::string_view context) {
  const auto missing = [&](std::string_view member) {
    return std::unexpected(ProjectionError::catalog(std::string(context) + ": " + std::string(member)));
  };
  const std::string* rule_id = string_member(value, "rule_id");
  if (rule_id == nullptr) return missing("rule_id");
  const std::string* path_pattern = string_member(value, "path_pattern");
  if (path_pattern == nullptr) return missing("path_pattern");
  const std::string* impact = string_member(value, "evidence_impact");
  if (impact == nullptr) return missing("evidence_impact");
  // The impact survives only as a bool, so an unknown word must be refused here; otherwise a
  // misspelt "enforcement" would turn into an operational rule and drop out of the
  // enforcement-only projection unnoticed.
  if (*impact != "operational" && *impact != "enforcement") {
    return std::unexpected(
        ProjectionError::catalog(*rule_id + ": unknown evidence_impact " + unicode::quoted(*impact)));
  }
  const std::string* value_kind = string_member(value, "value_kind");
  if (value_kind == nullptr) return missing("value_kind");
  // value_kind is not held to a list: "object" and "array" make a container rule, which also
  // covers leaves below its pattern, and any other string gives a rule for the leaf alone.
  return PathRule{*rule_id, *path_pattern, *impact == "enforcement", *value_kind == "object" || *value_kind == "array"};
}

// A single "{" or "}" anywhere in the pattern is enough to refuse it, not just a whole {channel}.
// The rule passes through by value so that the caller can move it on.
std::expected<PathRule, ProjectionError> refuse_placeholder(PathRule rule) {
  if (rule.path_pattern.find_first_of("{}") != std::string::npos) {
    return std::unexpected(ProjectionError::catalog(rule.rule_id + ": " + rule.path_pattern +
                                                    " carries a placeholder this catalog may not declare"));
  }
  return rule;
}

// The search resumes behind each hit: in "{channel}.{channel}" the hits are at 0 and 10, the
// second search starting at 9, which counts 2.
std::size_t count_placeholders(std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t at = pattern.find(kChannelPlaceholder); at != std::string_view::npos;
       at = pattern.find(kChannelPlaceholder, at + kChannelPlaceholder.size())) {
    ++count;
  }
  return count;
}

// One rule per input/output channel of the control that the parameter admits.
Collected expand_channels(const json::Value& control, const json::Value& parameter, PathRule rule, Rules& out) {
  // More than one is refused because the substitution below replaces a single occurrence.
  const std::size_t placeholders = count_placeholders(rule.path_pattern);
  if (placeholders > 1) {
    return std::unexpected(ProjectionError::catalog(rule.rule_id + ": " + rule.path_pattern +
                                                    " carries more than one {channel} placeholder"));
  }
  std::vector<std::string> candidates;
  // An untemplated pattern gives exactly one rule, whatever channels the control or the parameter
  // lists.
  if (placeholders == 0) {
    candidates.push_back(rule.path_pattern);
  } else {
    const json::Value* channels = nullptr;
    if (const json::Value* execution = object_member(control, "execution")) {
      if (const json::Value* channel_set = object_member(*execution, "channels")) {
        channels = array_member(*channel_set, "channels");
      }
    }
    // A parameter without a `channels` array admits every channel, while an empty array admits
    // none and so ends in the error below.
    const json::Value* filter = array_member(parameter, "channels");
    const auto admitted = [&](const std::string& channel) {
      if (filter == nullptr) return true;
      return std::ranges::any_of(filter->as_array(),
                                 [&](const json::Value& f) { return f.is_string() && f.as_string() == channel; });
    };
    if (channels != nullptr) {
      for (const json::Value& channel : channels->as_array()) {
        if (!channel.is_string()) continue;
        const std::string& name = channel.as_string();
        // Names other than input and output are skipped, not refused. A name listed twice by the
        // control gives its rule twice.
        if ((name != "input" && name != "output") || !admitted(name)) continue;
        std::string candidate = rule.path_pattern;
        // The find cannot miss, since this branch runs only when the count is 1. With control
        // channels input and output and a parameter filter of ["output"], "io.{channel}.mode"
        // gives the single candidate "io.output.mode".
        candidate.replace(candidate.find(kChannelPlaceholder), kChannelPlaceholder.size(), name);
        candidates.push_back(std::move(candidate));
      }
    }
    // A templated rule that matches no channel is an error, so that it cannot vanish from the set
    // silently.
    if (candidates.empty()) {
      return std::unexpected(ProjectionError::catalog(
          rule.rule_id + ": " + rule.path_pattern +
          " templates a channel but its control declares no input/output channel the parameter admits"));
    }
  }
  // This catches any other brace, in templated and untemplated patterns alike. It runs over all
  // candidates before the first push, so a refused rule adds nothing to `out`.
  for (const std::string& candidate : candidates) {
    if (candidate.find_first_of("{}") != std::string::npos) {
      return std::unexpected(ProjectionError::catalog(rule.rule_id + ": " + candidate +
                                                      " still carries a placeholder after channel expansion"));
    }
  }
  // The expanded rules share one rule_id and differ in their pattern alone, which is why the final
  // sort needs the pattern as its second key.
  for (std::string& candidate : candidates) {
    out.push_back({rule.rule_id, std::move(candidate), rule.enforcement, rule.container});
  }
  return {};
}

// `top` must be an array, but an entry without an `inner` array is passed over. `inner` also
// serves as the context in path_rule's errors.
Collected collect_nested_path_rules(const json::Value& catalog, std::string_view top, std::string_view inner,
                                    bool expand, Rules& out) {
  const json::Value* entries = array_member(catalog, top);
  if (entries == nullptr) return std::unexpected(ProjectionError::catalog(std::string(top) + " is not an array"));
  for (const json::Value& entry : entries->as_array()) {
    const json::Value* items = array_member(entry, inner);
    if (items == nullptr) continue;
    for (const json::Value& item : items->as_array()) {
      const json::Value* configuration_path = item.is_object() ? item.find("configuration_path") : nullptr;
      // Only an absent configuration_path is skipped; one that is present but malformed reaches
      // path_rule and fails the whole collection.
      if (configuration_path == nullptr) continue;
      auto rule = path_rule(*configuration_path, inner);
      if (!rule) return std::unexpected(rule.error());
      if (expand) {
        // Here `entry` is the control, whose execution channels fill the template, and `item` the
        // parameter that may filter them.
        if (auto expanded = expand_channels(entry, item, std::move(*rule), out); !expanded) return expanded;
      } else {
        auto checked = refuse_placeholder(std::move(*rule));
        if (!checked) return std::unexpected(checked.error());
        out.push_back(std::move(*checked));
      }
    }
  }
  return {};
}

// Each element of grounding_paths is itself the rule, with no configuration_path around it, so an
// element that is not a complete rule is an error rather than skipped.
Collected collect_direct_path_rules(const json::Value& catalog, Rules& out) {
  const json::Value* policies = array_member(catalog, "policies");
  if (policies == nullptr) return std::unexpected(ProjectionError::catalog("policies is not an array"));
  for (const json::Value& policy : policies->as_array()) {
    const json::Value* grounding_paths = array_member(policy, "grounding_paths");
    if (grounding_paths == nullptr) continue;
    for (const json::Value& path : grounding_paths->as_array()) {
      auto rule = path_rule(path, "grounding_paths");
      if (!rule) return std::unexpected(rule.error());
      auto checked = refuse_placeholder(std::move(*rule));
      if (!checked) return std::unexpected(checked.error());
      out.push_back(std::move(*checked));
    }
  }
  return {};
}

std::expected<json::Value, ProjectionError> parse_catalog(std::string_view text, std::string_view name) {
  auto parsed = json::parse(text);
  // The name tells which of the three texts failed to parse.
  if (!parsed) return std::unexpected(ProjectionError::catalog(std::string(name) + ": " + parsed.error().to_string()));
  return std::move(*parsed);
}

}  // namespace

std::expected<ConfigPathRuleSet, ProjectionError> ConfigPathRuleSet::from_catalogs(std::string_view control,
                                                                                   std::string_view drift_recipes,
                                                                                   std::string_view evaluation_policy) {
  // All three texts are parsed before any rule is read.
  auto control_catalog = parse_catalog(control, "control catalog");
  if (!control_catalog) return std::unexpected(control_catalog.error());
  auto drift_catalog = parse_catalog(drift_recipes, "drift recipe catalog");
  if (!drift_catalog) return std::unexpected(drift_catalog.error());
  auto evaluation_catalog = parse_catalog(evaluation_policy, "evaluation-policy catalog");
  if (!evaluation_catalog) return std::unexpected(evaluation_catalog.error());

  Rules rules;
  if (auto s = collect_nested_path_rules(*control_catalog, "controls", "parameters", true, rules); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = collect_nested_path_rules(*drift_catalog, "recipes", "observed_series", false, rules); !s) {
    return std::unexpected(s.error());
  }
  // The evaluation-policy catalog is walked twice, here for its parameters and then for its
  // grounding paths, both under "policies".
  if (auto s = collect_nested_path_rules(*evaluation_catalog, "policies", "parameters", false, rules); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = collect_direct_path_rules(*evaluation_catalog, rules); !s) return std::unexpected(s.error());
  // With no rules at all the projection of every valid configuration would be "{}", and all of
  // them would share one hash.
  if (rules.empty()) {
    return std::unexpected(ProjectionError::catalog("no configuration_path rule is declared by any catalog"));
  }
  // Sorting by id and then pattern makes the order independent of where a rule was declared:
  // "x.input" precedes "x.output" under the same id. Rules equal in both keys are all kept, in the
  // order they were collected.
  std::ranges::stable_sort(rules, [](const PathRule& a, const PathRule& b) {
    if (a.rule_id != b.rule_id) return a.rule_id < b.rule_id;
    return a.path_pattern < b.path_pattern;
  });
  return ConfigPathRuleSet(std::move(rules));
}

std::size_t ConfigPathRuleSet::enforcement_count() const noexcept {
  return static_cast<std::size_t>(std::ranges::count_if(rules_, [](const PathRule& r) { return r.enforcement; }));
}

const RuleSetSlot::Outcome& RuleSetSlot::get() {
  // Concurrent first callers wait for one build. Its outcome is kept even when it is an error, so
  // a failed build is not retried; only an exception from build_ leaves the flag unset for the
  // next call.
  std::call_once(once_, [this] { outcome_.emplace(build_()); });
  return *outcome_;
}

std::expected<std::reference_wrapper<const ConfigPathRuleSet>, ProjectionError> ConfigPathRuleSet::shipped() {
  // The slot is static, so the reference handed out below stays valid after this call returns, and
  // the catalogs are not parsed again on later calls.
  static RuleSetSlot slot([] {
    return from_catalogs(shipped_catalogs::control_catalog(), shipped_catalogs::drift_recipe_catalog(),
                         shipped_catalogs::evaluation_policy_catalog());
  });
  const RuleSetSlot::Outcome& outcome = slot.get();
  if (!outcome) return std::unexpected(outcome.error());
  return std::cref(*outcome);
}

}  // namespace varnel::enforcement_projection
