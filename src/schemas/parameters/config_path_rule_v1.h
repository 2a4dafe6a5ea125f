#pragma once
// The rule that ties a parameter to a dotted path of the configuration file and classifies that path.
// Read as it is: only each member's JSON kind and the enumeration words are tested. The enforcement
// projection reads the same member names and words from the catalogs' text directly.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// Not the parameter definition's own authority: three words, in another order.
enum class ConfigPathRuleV1Authority : std::uint8_t { RuntimeOwned, PolicyTunable, PolicyLocked };
constexpr auto unit_variant_names(ConfigPathRuleV1Authority) {
  return std::to_array<std::string_view>({"runtime_owned", "policy_tunable", "policy_locked"});
}

enum class ConfigPathRuleV1Constraint : std::uint8_t {
  None,
  TypeOnly,
  Catalog,
  SignedAllowlist,
  PolicyExact,
  SignedTransition,
};
constexpr auto unit_variant_names(ConfigPathRuleV1Constraint) {
  return std::to_array<std::string_view>(
      {"none", "type_only", "catalog", "signed_allowlist", "policy_exact", "signed_transition"});
}

// The configuration value's own kinds, not a parameter definition's value kinds.
enum class ConfigPathRuleV1ValueKind : std::uint8_t {
  Boolean,
  Integer,
  Float,
  String,
  Duration,
  Url,
  Path,
  SecretRef,
  Object,
  Array,
};
constexpr auto unit_variant_names(ConfigPathRuleV1ValueKind) {
  return std::to_array<std::string_view>(
      {"boolean", "integer", "float", "string", "duration", "url", "path", "secret_ref", "object", "array"});
}

enum class ConfigPathRuleV1Disclosure : std::uint8_t { SafeValue, Redacted };
constexpr auto unit_variant_names(ConfigPathRuleV1Disclosure) {
  return std::to_array<std::string_view>({"safe_value", "redacted"});
}

enum class ConfigPathRuleV1ApplyMode : std::uint8_t { HotReload, Restart };
constexpr auto unit_variant_names(ConfigPathRuleV1ApplyMode) {
  return std::to_array<std::string_view>({"hot_reload", "restart"});
}

enum class ConfigPathRuleV1EvidenceImpact : std::uint8_t { Operational, Enforcement };
constexpr auto unit_variant_names(ConfigPathRuleV1EvidenceImpact) {
  return std::to_array<std::string_view>({"operational", "enforcement"});
}

enum class ConfigPathRuleV1BaselineImpact : std::uint8_t { None, Selective, All };
constexpr auto unit_variant_names(ConfigPathRuleV1BaselineImpact) {
  return std::to_array<std::string_view>({"none", "selective", "all"});
}

struct ConfigPathRuleV1 {
  std::string rule_id;
  std::string path_pattern;
  ConfigPathRuleV1Authority authority;
  ConfigPathRuleV1Constraint constraint;
  ConfigPathRuleV1ValueKind value_kind;
  ConfigPathRuleV1Disclosure disclosure;
  ConfigPathRuleV1ApplyMode apply_mode;
  ConfigPathRuleV1EvidenceImpact evidence_impact;
  ConfigPathRuleV1BaselineImpact baseline_impact;
  std::string validator_id;
  std::optional<std::string> identity_key;  // absent and null alike: left out when written

  VARNEL_RECORD(ConfigPathRuleV1);
  static constexpr auto describe() {
    using T = ConfigPathRuleV1;
    return record("ConfigPathRuleV1", required<&T::rule_id>("rule_id"), required<&T::path_pattern>("path_pattern"),
                  required<&T::authority>("authority"), required<&T::constraint>("constraint"),
                  required<&T::value_kind>("value_kind"), required<&T::disclosure>("disclosure"),
                  required<&T::apply_mode>("apply_mode"), required<&T::evidence_impact>("evidence_impact"),
                  required<&T::baseline_impact>("baseline_impact"), required<&T::validator_id>("validator_id"),
                  optional<&T::identity_key>("identity_key"));
  }
  friend bool operator==(const ConfigPathRuleV1&, const ConfigPathRuleV1&) = default;
};

}  // namespace varnel::schemas
