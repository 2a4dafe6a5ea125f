#pragma once
// One tunable parameter of a control (an element of a control's `parameters`): a tagged union on
// `value_kind` over eight kinds. Every kind has the same ten members; integer, fixed-decimal and
// enumeration-value definitions add their bounds or allowed values, and those three and boolean ones may
// carry value labels. The written form leaves absent optional members out and never writes null; the
// control catalog's self-hash covers it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "schemas/execution/vocabulary.h"
#include "schemas/parameters/bounds_and_labels.h"
#include "schemas/parameters/config_path_rule_v1.h"
#include "schemas/parameters/policy_value_v2.h"
#include "schemas/runtime/conditional_checks.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlCatalogV1_ParameterDefinitionAuthority : std::uint8_t {
  PolicyLocked,
  PolicyTunable,
  RuntimeOwned,
  InterpretationChanging,
  Forbidden,
};
constexpr auto unit_variant_names(ControlCatalogV1_ParameterDefinitionAuthority) {
  return std::to_array<std::string_view>(
      {"policy_locked", "policy_tunable", "runtime_owned", "interpretation_changing", "forbidden"});
}

enum class ControlCatalogV1_ParameterDefinitionBoundTo : std::uint8_t { Static, ResolvedAction, PatternList };
constexpr auto unit_variant_names(ControlCatalogV1_ParameterDefinitionBoundTo) {
  return std::to_array<std::string_view>({"static", "resolved_action", "pattern_list"});
}

// The ten members every kind has. Nothing here relates the default value, the labels' values and the
// bounds to one another or to the kind.
struct ControlCatalogV1_ParameterDefinitionCommon {
  std::string parameter_id;
  std::string title;
  std::string documentation;
  std::optional<std::string> unit;
  std::optional<std::vector<ControlCatalogV1_ParameterDefinitionChannels>> channels;  // present and empty differs
  ControlCatalogV1_ParameterDefinitionAuthority authority;
  ConfigPathRuleV1 configuration_path;
  bool required;
  std::optional<PolicyValueV2> default_value;
  std::optional<ControlCatalogV1_ParameterDefinitionBoundTo> bound_to;

  friend bool operator==(const ControlCatalogV1_ParameterDefinitionCommon&,
                         const ControlCatalogV1_ParameterDefinitionCommon&) = default;
};

namespace detail {
// A kind's member table: the common ten, then the kind's own members.
template <class V, class... KindMembers>
constexpr auto parameter_definition_kind(std::string_view variant, KindMembers... kind_members) {
  return record(variant, required<&V::parameter_id>("parameter_id"), required<&V::title>("title"),
                required<&V::documentation>("documentation"), optional<&V::unit>("unit"),
                optional<&V::channels>("channels"), required<&V::authority>("authority"),
                required<&V::configuration_path>("configuration_path"),
                required<&V::required, codec::boolean>("required"), optional<&V::default_value>("default_value"),
                optional<&V::bound_to>("bound_to"), kind_members...);
}
}  // namespace detail

// Inside the kinds, the member `required` hides the presence kind of that name: those say `schemas::required`.
struct ControlCatalogV1_ParameterDefinitionUnchecked {
  using Labels = std::optional<std::vector<ControlCatalogV1_ValueLabel>>;

  struct Boolean : ControlCatalogV1_ParameterDefinitionCommon {
    Labels value_labels;
    static constexpr auto describe() {
      return detail::parameter_definition_kind<Boolean>("Boolean", optional<&Boolean::value_labels>("value_labels"));
    }
    friend bool operator==(const Boolean&, const Boolean&) = default;
  };
  struct Integer : ControlCatalogV1_ParameterDefinitionCommon {
    ControlCatalogV1_IntegerBounds integer_bounds;
    Labels value_labels;
    static constexpr auto describe() {
      return detail::parameter_definition_kind<Integer>("Integer",
                                                        schemas::required<&Integer::integer_bounds>("integer_bounds"),
                                                        optional<&Integer::value_labels>("value_labels"));
    }
    friend bool operator==(const Integer&, const Integer&) = default;
  };
  struct FixedDecimal : ControlCatalogV1_ParameterDefinitionCommon {
    ControlCatalogV1_FixedDecimalBounds fixed_decimal_bounds;
    Labels value_labels;
    static constexpr auto describe() {
      return detail::parameter_definition_kind<FixedDecimal>(
          "FixedDecimal", schemas::required<&FixedDecimal::fixed_decimal_bounds>("fixed_decimal_bounds"),
          optional<&FixedDecimal::value_labels>("value_labels"));
    }
    friend bool operator==(const FixedDecimal&, const FixedDecimal&) = default;
  };
  struct EnumValue : ControlCatalogV1_ParameterDefinitionCommon {
    ControlCatalogV1_AllowedValueSet allowed_values;
    Labels value_labels;
    static constexpr auto describe() {
      return detail::parameter_definition_kind<EnumValue>(
          "EnumValue", schemas::required<&EnumValue::allowed_values>("allowed_values"),
          optional<&EnumValue::value_labels>("value_labels"));
    }
    friend bool operator==(const EnumValue&, const EnumValue&) = default;
  };
  // The kinds with the common members only.
  template <FixedString Variant>
  struct Plain : ControlCatalogV1_ParameterDefinitionCommon {
    static constexpr auto describe() { return detail::parameter_definition_kind<Plain>(Variant.view()); }
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  using String = Plain<"String">;
  using Array = Plain<"Array">;
  using Duration = Plain<"Duration">;
  using Path = Plain<"Path">;

  std::variant<Boolean, Integer, FixedDecimal, EnumValue, String, Array, Duration, Path> value;

  const ControlCatalogV1_ParameterDefinitionCommon& common() const {
    return std::visit([](const auto& kind) -> const ControlCatalogV1_ParameterDefinitionCommon& { return kind; },
                      value);
  }

  VARNEL_RECORD(ControlCatalogV1_ParameterDefinitionUnchecked);
  static constexpr auto describe() {
    return tagged_union<&ControlCatalogV1_ParameterDefinitionUnchecked::value>(
        "ControlCatalogV1__ParameterDefinitionUnchecked", "value_kind", "boolean", "integer", "fixed_decimal",
        "enum_value", "string", "array", "duration", "path");
  }
  // Channels sort in byte order ("cross_request" first), labels by their text.
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_ParameterDefinitionUnchecked>(
        min_length("parameter_id", 1), max_length("parameter_id", 128), character_class("parameter_id", "identifier"),
        min_length("title", 1), max_length("title", 128),                   //
        min_length("documentation", 1), max_length("documentation", 1024),  //
        min_length("unit", 1), max_length("unit", 32),                      //
        max_items("channels", 5), sorted("channels", "$"), unique("channels", "$"),
        when("value_kind", {"boolean"}, min_items("value_labels", 1), max_items("value_labels", 2),
             sorted("value_labels", "label"), unique("value_labels", "label")),
        when("value_kind", {"integer", "fixed_decimal", "enum_value"}, min_items("value_labels", 1),
             max_items("value_labels", 256), sorted("value_labels", "label"), unique("value_labels", "label")));
  }
  friend bool operator==(const ControlCatalogV1_ParameterDefinitionUnchecked&,
                         const ControlCatalogV1_ParameterDefinitionUnchecked&) = default;
};

using ControlCatalogV1_ParameterDefinition = Checked<ControlCatalogV1_ParameterDefinitionUnchecked>;

}  // namespace varnel::schemas
