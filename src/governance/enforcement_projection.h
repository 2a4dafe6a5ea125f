#pragma once
// The enforcing subset of a varnel.toml configuration and its digest.
//
// The configuration path rules of the three compiled-in catalogs name places in a configuration by
// dotted path patterns and say whether a value there enforces anything. The projection keeps exactly
// the leaves of a configuration's canonical JSON that an enforcement rule covers, rebuilds a JSON value
// from them and writes it in canonical form; enforcement_config_hash is the SHA-256 of that text, the
// same value the gateway publishes for the same file. Every step (path syntax, matching, rebuilding,
// canonical form) is part of that digest's definition.

#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::enforcement_projection {

class ProjectionError {
 public:
  enum class Kind { Catalog, InvalidConfig, Canonicalization };

  static ProjectionError catalog(std::string message) { return {Kind::Catalog, std::move(message)}; }
  static ProjectionError invalid_config() { return {Kind::InvalidConfig, {}}; }
  static ProjectionError canonicalization() { return {Kind::Canonicalization, {}}; }

  Kind kind() const noexcept { return kind_; }
  // The text of a Catalog error; empty for the other kinds, which carry none.
  const std::string& message() const noexcept { return message_; }
  friend bool operator==(const ProjectionError&, const ProjectionError&) = default;

 private:
  ProjectionError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

struct PathRule {
  std::string rule_id;
  std::string path_pattern;  // dotted; a segment ending in "[]" stands for every element of that array
  bool enforcement = false;  // evidence_impact "enforcement" (else "operational")
  bool container = false;    // value_kind "object" or "array": the rule governs everything inside
  friend bool operator==(const PathRule&, const PathRule&) = default;
};

// The configuration path rules of the catalogs, sorted by rule id and then path pattern (byte order).
class ConfigPathRuleSet {
 public:
  // The control catalog, the drift-recipe catalog and the evaluation-policy catalog, in that order.
  static std::expected<ConfigPathRuleSet, ProjectionError> from_catalogs(std::string_view control,
                                                                         std::string_view drift_recipes,
                                                                         std::string_view evaluation_policy);

  // The set of the compiled-in catalogs, built once per process on first use and shared read-only
  // afterwards; a failed construction is kept and every call returns a copy of its error.
  static std::expected<std::reference_wrapper<const ConfigPathRuleSet>, ProjectionError> shipped();

  const std::vector<PathRule>& rules() const noexcept { return rules_; }
  std::size_t size() const noexcept { return rules_.size(); }
  std::size_t enforcement_count() const noexcept;

 private:
  explicit ConfigPathRuleSet(std::vector<PathRule> rules) : rules_(std::move(rules)) {}
  std::vector<PathRule> rules_;
};

// A once-only slot for a built rule set: the first get() runs the builder (concurrent first callers
// wait for it), later calls return the same outcome without building again.
class RuleSetSlot {
 public:
  using Outcome = std::expected<ConfigPathRuleSet, ProjectionError>;
  explicit RuleSetSlot(std::function<Outcome()> build) : build_(std::move(build)) {}
  const Outcome& get();

 private:
  std::function<Outcome()> build_;
  std::once_flag once_;
  std::optional<Outcome> outcome_;
};

// The canonical JSON text of the leaves of `canonical_json` that a rule of `rules` covers; with
// `enforcement_only` only enforcement rules take part. "{}" when nothing is kept. Time and memory grow
// with the length of the text, not with the total length of all leaf paths.
// InvalidConfig: the text is not one JSON value or its root is not an object.
// Canonicalization: the rebuilt value cannot be written in canonical form.
std::expected<std::string, ProjectionError> projection(std::string_view canonical_json, const ConfigPathRuleSet& rules,
                                                       bool enforcement_only);

// Lowercase hex SHA-256 of projection(canonical_json, rules, true), without a prefix.
std::expected<std::string, ProjectionError> enforcement_config_hash(std::string_view canonical_json,
                                                                    const ConfigPathRuleSet& rules);

// Rebuilt values nested deeper than this are refused as Canonicalization: a dotted member name can make
// a path of any length, and writing the value recurses once per level.
inline constexpr std::size_t kMaxProjectionDepth = 1000;

// Helpers of the leaf filter, exposed for their tests.

// The name part of a segment "name[digits]" (possibly empty); nothing for any other segment.
std::optional<std::string_view> strip_index(std::string_view segment);
// Whether `rule` covers the leaf at `leaf_path` (its enforcement flag is not consulted).
bool covers(std::string_view leaf_path, const PathRule& rule);

}  // namespace varnel::enforcement_projection
