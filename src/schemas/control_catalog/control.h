/*
 * Ties each member of a control to its written name and codec in describe(), and states in
 * checks() the limits on whole texts and lists. Nested records such as the availability and the
 * execution bring their own readers, and the Checked alias at the end names the form that the
 * catalog stores. Each enum has its own unit_variant_names overload, picked by the enum's type,
 * which gives the texts of its values. A new member needs a place in the struct, one in describe()
 * and, if it has limits, one in checks().
 */
#pragma once
// One control of the control catalog: what the gateway enforces, under which category, which
// requirement concepts it satisfies, how and where it runs, its tunable parameters, what it needs at run
// time, the evidence it produces, the data it may see and its documentation. Every part arrives already
// checked by its own reader; the control checks its texts and the size, order and uniqueness of its
// lists. Its written form enters the catalog's self-hash.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/control_catalog/availability.h"
#include "schemas/control_catalog/categories.h"
#include "schemas/control_catalog/data_restrictions.h"
#include "schemas/control_catalog/documentation.h"
#include "schemas/control_catalog/references.h"
#include "schemas/execution/execution.h"
#include "schemas/parameters/parameter_definition.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlCatalogV1_ControlAdversarialRobustness : std::uint8_t { None, Heuristic, ModelBased };
constexpr auto unit_variant_names(ControlCatalogV1_ControlAdversarialRobustness) {
  // The texts stand in enumerator order: ModelBased has the value 2 and element 2 is
  // "model_based". A new enumerator needs its text at the same position.
  return std::to_array<std::string_view>({"none", "heuristic", "model_based"});
}

enum class ControlCatalogV1_ControlBackendRequirement : std::uint8_t {
  None,
  BundledModel,
  ExternalService,
  NotShipped,
};
constexpr auto unit_variant_names(ControlCatalogV1_ControlBackendRequirement) {
  // Position ties text to value here too: NotShipped is 3, and "not_shipped" is element 3.
  return std::to_array<std::string_view>({"none", "bundled_model", "external_service", "not_shipped"});
}

enum class ControlCatalogV1_ControlCostClass : std::uint8_t { Trivial, Bounded, Heavy, External };
constexpr auto unit_variant_names(ControlCatalogV1_ControlCostClass) {
  // to_array takes its size from the list, so this function would still compile with one text too
  // few; change it together with the enumerators.
  return std::to_array<std::string_view>({"trivial", "bounded", "heavy", "external"});
}

// Code can fill this struct by hand with values that break checks(). Code that relies on the
// limits should take ControlCatalogV1_Control instead.
struct ControlCatalogV1_ControlUnchecked {
  using References = std::vector<ControlCatalogV1_PinnedCatalogReference>;  // document order

  std::string control_id;
  ControlCatalogV1_ControlCategoryId category_id{};
  std::string title;
  std::string description;
  ControlCatalogV1_ControlLifecycle lifecycle{};
  std::vector<ControlCatalogV1_RequirementClass> satisfies;  // at least one; document order
  // The braces give the enumerator of value 0, so a default-built control starts as None here,
  // before anything is read.
  ControlCatalogV1_ControlAdversarialRobustness adversarial_robustness{};
  ControlCatalogV1_Availability availability;
  ControlCatalogV1_ControlBackendRequirement backend_requirement{};
  ControlCatalogV1_Execution execution;
  // Being text, it compares as text: "10" comes before "9". Parse it before ordering two versions
  // by number.
  std::string implementation_version;  // canonical decimal u64 text
  std::string runtime_compatibility;
  ControlCatalogV1_ControlCostClass cost_class{};
  std::vector<ControlCatalogV1_ParameterDefinition> parameters;  // document order
  // The five reference lists share one type, so swapping two of them still compiles; only the
  // names in describe() keep them apart.
  References required_telemetry;
  References required_secret_reference_classes;
  References required_integrations;
  References required_dependencies;
  References capability_prerequisites;
  // A single reference rather than a list, so checks() has no size or order rule for it.
  ControlCatalogV1_PinnedCatalogReference evidence_family;
  ControlCatalogV1_DataRestrictions data_restrictions;
  bool standard_charter_eligible = false;
  ControlCatalogV1_Documentation documentation;

  VARNEL_RECORD(ControlCatalogV1_ControlUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_ControlUnchecked;
    // The sequence of these entries is part of the record's form, so add or move one with care.
    // Each name must also match the one used in checks(), which refers to members by text and not
    // by pointer.
    return record(
        "ControlCatalogV1__ControlUnchecked", required<&T::control_id>("control_id"),
        required<&T::category_id>("category_id"), required<&T::title>("title"),
        required<&T::description>("description"), required<&T::lifecycle>("lifecycle"),
        required<&T::satisfies, codec::non_empty_list<>>("satisfies"),
        required<&T::adversarial_robustness>("adversarial_robustness"), required<&T::availability>("availability"),
        required<&T::backend_requirement>("backend_requirement"), required<&T::execution>("execution"),
        required<&T::implementation_version, codec::u64_string>("implementation_version"),
        required<&T::runtime_compatibility>("runtime_compatibility"), required<&T::cost_class>("cost_class"),
        required<&T::parameters>("parameters"), required<&T::required_telemetry>("required_telemetry"),
        required<&T::required_secret_reference_classes>("required_secret_reference_classes"),
        required<&T::required_integrations>("required_integrations"),
        required<&T::required_dependencies>("required_dependencies"),
        required<&T::capability_prerequisites>("capability_prerequisites"),
        required<&T::evidence_family>("evidence_family"), required<&T::data_restrictions>("data_restrictions"),
        required<&T::standard_charter_eligible>("standard_charter_eligible"),
        required<&T::documentation>("documentation"));
  }
  // The reference lists are ordered and unique by `entry_id` alone, whatever catalog they point into.
  static constexpr auto checks() {
    // The lower bound of `satisfies` is not here but in its non_empty_list codec; together they
    // allow 1 to 64 concepts. The other lists have an upper bound only, so an empty one passes.
    // `implementation_version` has no entry because its u64_string codec already settles its form.
    return record_checks<ControlCatalogV1_ControlUnchecked>(
        min_length("control_id", 1), max_length("control_id", 128), character_class("control_id", "identifier"),
        min_length("title", 1), max_length("title", 128),               //
        min_length("description", 1), max_length("description", 2048),  //
        max_items("satisfies", 64), sorted("satisfies", "concept_id"), unique("satisfies", "concept_id"),
        min_length("runtime_compatibility", 1), max_length("runtime_compatibility", 64),
        character_class("runtime_compatibility", "version"), max_items("parameters", 256),
        sorted("parameters", "parameter_id"), unique("parameters", "parameter_id"),
        max_items("required_telemetry", 256), sorted("required_telemetry", "entry_id"),
        unique("required_telemetry", "entry_id"), max_items("required_secret_reference_classes", 64),
        sorted("required_secret_reference_classes", "entry_id"),
        unique("required_secret_reference_classes", "entry_id"), max_items("required_integrations", 64),
        sorted("required_integrations", "entry_id"), unique("required_integrations", "entry_id"),
        max_items("required_dependencies", 256), sorted("required_dependencies", "entry_id"),
        unique("required_dependencies", "entry_id"), max_items("capability_prerequisites", 256),
        sorted("capability_prerequisites", "entry_id"), unique("capability_prerequisites", "entry_id"));
  }
  // Compares member by member, and lists element by element: the same parameters in another order
  // make two controls unequal.
  friend bool operator==(const ControlCatalogV1_ControlUnchecked&, const ControlCatalogV1_ControlUnchecked&) = default;
};

using ControlCatalogV1_Control = Checked<ControlCatalogV1_ControlUnchecked>;

}  // namespace varnel::schemas
