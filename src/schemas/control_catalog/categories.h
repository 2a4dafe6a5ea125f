#pragma once
// One of the six categories a control catalog groups its controls under, and the two word sets that
// categories share with controls: which category, and where in its lifecycle. Which six categories a
// catalog holds, and their display orders, the catalog decides; a category checks its texts only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlCatalogV1_ControlCategoryId : std::uint8_t {
  PromptAttack,
  Privacy,
  LexicalPolicy,
  PolicyConformity,
  Grounding,
  ContentSafety,
};
constexpr auto unit_variant_names(ControlCatalogV1_ControlCategoryId) {
  return std::to_array<std::string_view>(
      {"prompt_attack", "privacy", "lexical_policy", "policy_conformity", "grounding", "content_safety"});
}

enum class ControlCatalogV1_ControlLifecycle : std::uint8_t { Active, Deprecated, Retired };
constexpr auto unit_variant_names(ControlCatalogV1_ControlLifecycle) {
  return std::to_array<std::string_view>({"active", "deprecated", "retired"});
}

struct ControlCatalogV1_CategoryUnchecked {
  ControlCatalogV1_ControlCategoryId category_id{};
  std::string title;
  std::string description;
  ControlCatalogV1_ControlLifecycle lifecycle{};
  std::uint32_t display_order = 0;

  VARNEL_RECORD(ControlCatalogV1_CategoryUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_CategoryUnchecked;
    return record("ControlCatalogV1__CategoryUnchecked", required<&T::category_id>("category_id"),
                  required<&T::title>("title"), required<&T::description>("description"),
                  required<&T::lifecycle>("lifecycle"),
                  required<&T::display_order, codec::strict_integer<std::uint32_t>>("display_order"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_CategoryUnchecked>(min_length("title", 1), max_length("title", 128),
                                                             min_length("description", 1),
                                                             max_length("description", 1024));
  }
  friend bool operator==(const ControlCatalogV1_CategoryUnchecked&,
                         const ControlCatalogV1_CategoryUnchecked&) = default;
};

using ControlCatalogV1_Category = Checked<ControlCatalogV1_CategoryUnchecked>;

}  // namespace varnel::schemas
