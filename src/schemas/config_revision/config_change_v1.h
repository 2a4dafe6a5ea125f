/*
 * Defines closed sets of words as enums, and two small records built from them that a
 * configuration revision embeds. Each enum has a unit_variant_names overload, chosen by its
 * argument type, that lists the written words in enumerator order. The records name no codec for
 * their enum members, so an enum and its word list have to change together.
 */
#pragma once
// One configuration change of a revision, the revision's reason code, and the vocabularies of both.
// Everything about them is tested while reading; the list of changes is checked by the revision.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ConfigChangeV1Operation : std::uint8_t { Add, Replace, Remove };
// The position in the list is the enumerator's value: Replace is 1 and entry 1 is "replace".
// Inserting or reordering on one side only would pair values with the wrong words, and the array
// takes its length from the list, not from the enum.
constexpr auto unit_variant_names(ConfigChangeV1Operation) {
  return std::to_array<std::string_view>({"add", "replace", "remove"});
}

// The five below share names, values and order with the like-named members of configuration path rules.
enum class ConfigChangeV1Authority : std::uint8_t { RuntimeOwned, PolicyTunable, PolicyLocked };
constexpr auto unit_variant_names(ConfigChangeV1Authority) {
  return std::to_array<std::string_view>({"runtime_owned", "policy_tunable", "policy_locked"});
}

enum class ConfigChangeV1ValueKind : std::uint8_t {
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
constexpr auto unit_variant_names(ConfigChangeV1ValueKind) {
  return std::to_array<std::string_view>(
      {"boolean", "integer", "float", "string", "duration", "url", "path", "secret_ref", "object", "array"});
}

enum class ConfigChangeV1ApplyMode : std::uint8_t { HotReload, Restart };
constexpr auto unit_variant_names(ConfigChangeV1ApplyMode) {
  return std::to_array<std::string_view>({"hot_reload", "restart"});
}

enum class ConfigChangeV1EvidenceImpact : std::uint8_t { Operational, Enforcement };
constexpr auto unit_variant_names(ConfigChangeV1EvidenceImpact) {
  return std::to_array<std::string_view>({"operational", "enforcement"});
}

enum class ConfigChangeV1BaselineImpact : std::uint8_t { None, Selective, All };
constexpr auto unit_variant_names(ConfigChangeV1BaselineImpact) {
  return std::to_array<std::string_view>({"none", "selective", "all"});
}

// Used by ConfigRevisionV1 for its `origin`. The word "rollback" also appears among the reason
// codes below, but the two enums are separate types.
enum class ConfigRevisionV1Origin : std::uint8_t { Compiled, RuntimeFinalized, OperatorEdit, Rollback };
constexpr auto unit_variant_names(ConfigRevisionV1Origin) {
  return std::to_array<std::string_view>({"compiled", "runtime_finalized", "operator_edit", "rollback"});
}

enum class ConfigRevisionV1PolicyRelation : std::uint8_t { Exact, Constrained, Amended };
constexpr auto unit_variant_names(ConfigRevisionV1PolicyRelation) {
  return std::to_array<std::string_view>({"exact", "constrained", "amended"});
}

enum class ConfigRevisionReasonCodeV1Value : std::uint8_t {
  InitialCompile,
  RuntimeConfiguration,
  OperatorAmendment,
  PolicyRepublish,
  Rollback,
  Recovery,
};
constexpr auto unit_variant_names(ConfigRevisionReasonCodeV1Value) {
  return std::to_array<std::string_view>(
      {"initial_compile", "runtime_configuration", "operator_amendment", "policy_republish", "rollback", "recovery"});
}

struct ConfigChangeV1 {
  std::string rule_id;                            // any text, the empty one included
  // None and 0 are different: with none the member is missing from the written form, with 0 it is
  // written. Two changes that differ only in this are therefore distinct entries for the
  // uniqueness rule of the revision.
  std::optional<std::uint32_t> instance_ordinal;  // left out of the written form when none
  // The empty braces give the enumerator with value 0, so a default-built change holds Add,
  // RuntimeOwned, Boolean, HotReload, Operational and None. Nothing marks these as unset, so code
  // that builds a change has to assign all six.
  ConfigChangeV1Operation operation{};
  ConfigChangeV1Authority authority{};
  ConfigChangeV1ValueKind value_kind{};
  ConfigChangeV1ApplyMode apply_mode{};
  ConfigChangeV1EvidenceImpact evidence_impact{};
  ConfigChangeV1BaselineImpact baseline_impact{};

  VARNEL_RECORD(ConfigChangeV1);
  static constexpr auto describe() {
    using T = ConfigChangeV1;
    // Only `instance_ordinal` may be missing. It is declared optional and not required_nullable,
    // so its absence is shown by leaving the name out, not by writing null.
    return record("ConfigChangeV1", required<&T::rule_id>("rule_id"),
                  optional<&T::instance_ordinal, codec::strict_integer<std::uint32_t>>("instance_ordinal"),
                  required<&T::operation>("operation"), required<&T::authority>("authority"),
                  required<&T::value_kind>("value_kind"), required<&T::apply_mode>("apply_mode"),
                  required<&T::evidence_impact>("evidence_impact"), required<&T::baseline_impact>("baseline_impact"));
  }
  friend bool operator==(const ConfigChangeV1&, const ConfigChangeV1&) = default;
};

// A record of its own with a pinned schema text, so inside a revision the reason is an object with
// `schema` and `value`, not a bare word.
struct ConfigRevisionReasonCodeV1 {
  static constexpr std::string_view kSchema = "varnel.config_revision_reason_code.v1";

  std::string schema;
  // Starts as InitialCompile, the enumerator with value 0, when not set.
  ConfigRevisionReasonCodeV1Value value{};

  VARNEL_RECORD(ConfigRevisionReasonCodeV1);
  static constexpr auto describe() {
    using T = ConfigRevisionReasonCodeV1;
    return record("ConfigRevisionReasonCodeV1",
                  required<&T::schema, codec::pinned<"varnel.config_revision_reason_code.v1">>("schema"),
                  required<&T::value>("value"));
  }
  friend bool operator==(const ConfigRevisionReasonCodeV1&, const ConfigRevisionReasonCodeV1&) = default;
};

}  // namespace varnel::schemas
