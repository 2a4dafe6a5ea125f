#pragma once
// What a parameter definition carries by its value kind: integer bounds, fixed-decimal bounds, the
// allowed words of an enumeration value, and labels for particular values. Bounds are inclusive and
// narrowed to the signed 32-bit range; fixed decimals stay the text that was read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schemas/parameters/policy_value_v2.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlCatalogV1_IntegerBoundsUnchecked {
  std::int64_t minimum;
  std::int64_t maximum;

  VARNEL_RECORD(ControlCatalogV1_IntegerBoundsUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_IntegerBoundsUnchecked;
    return record("ControlCatalogV1__IntegerBoundsUnchecked",
                  required<&T::minimum, codec::integer<std::int64_t>>("minimum"),
                  required<&T::maximum, codec::integer<std::int64_t>>("maximum"));
  }
  // The members hide the checks of their names: those say `schemas::`.
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_IntegerBoundsUnchecked>(
        schemas::minimum("minimum", -2147483648.0), schemas::maximum("minimum", 2147483647.0),
        schemas::minimum("maximum", -2147483648.0), schemas::maximum("maximum", 2147483647.0),
        less_than_or_equal("minimum", "maximum"));
  }
  friend bool operator==(const ControlCatalogV1_IntegerBoundsUnchecked&,
                         const ControlCatalogV1_IntegerBoundsUnchecked&) = default;
};
using ControlCatalogV1_IntegerBounds = Checked<ControlCatalogV1_IntegerBoundsUnchecked>;

struct ControlCatalogV1_FixedDecimalBoundsUnchecked {
  std::string minimum;
  std::string maximum;

  VARNEL_RECORD(ControlCatalogV1_FixedDecimalBoundsUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_FixedDecimalBoundsUnchecked;
    return record("ControlCatalogV1__FixedDecimalBoundsUnchecked", required<&T::minimum>("minimum"),
                  required<&T::maximum>("maximum"));
  }
  // Both are valid fixed decimals before they are compared, so the ordering compares them as decimals.
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_FixedDecimalBoundsUnchecked>(
        fixed_decimal("minimum"), fixed_decimal("maximum"), less_than_or_equal("minimum", "maximum"));
  }
  friend bool operator==(const ControlCatalogV1_FixedDecimalBoundsUnchecked&,
                         const ControlCatalogV1_FixedDecimalBoundsUnchecked&) = default;
};
using ControlCatalogV1_FixedDecimalBounds = Checked<ControlCatalogV1_FixedDecimalBoundsUnchecked>;

// Sorted under the Lorim ordering but unique by exact text: "1.0" and "1.00" sort as equal and are two
// values.
struct ControlCatalogV1_AllowedValueSetUnchecked {
  std::vector<std::string> values;

  VARNEL_RECORD(ControlCatalogV1_AllowedValueSetUnchecked);
  static constexpr auto describe() {
    return record("ControlCatalogV1__AllowedValueSetUnchecked",
                  required<&ControlCatalogV1_AllowedValueSetUnchecked::values, codec::non_empty_list<>>("values"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_AllowedValueSetUnchecked>(max_items("values", 256), sorted("values", "$"),
                                                                    unique("values", "$"));
  }
  friend bool operator==(const ControlCatalogV1_AllowedValueSetUnchecked&,
                         const ControlCatalogV1_AllowedValueSetUnchecked&) = default;
};
using ControlCatalogV1_AllowedValueSet = Checked<ControlCatalogV1_AllowedValueSetUnchecked>;

// Whether choosing the labelled value tightens enforcement against the shipped baseline, is the
// baseline, loosens it, or has no such order.
enum class ControlCatalogV1_ValueLabelTighteningPolarity : std::uint8_t { Tighter, Baseline, Looser, NotApplicable };
constexpr auto unit_variant_names(ControlCatalogV1_ValueLabelTighteningPolarity) {
  return std::to_array<std::string_view>({"tighter", "baseline", "looser", "not_applicable"});
}

struct ControlCatalogV1_ValueLabelUnchecked {
  PolicyValueV2 value;
  std::string label;
  std::string documentation;
  ControlCatalogV1_ValueLabelTighteningPolarity tightening_polarity;

  VARNEL_RECORD(ControlCatalogV1_ValueLabelUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_ValueLabelUnchecked;
    return record("ControlCatalogV1__ValueLabelUnchecked", required<&T::value>("value"), required<&T::label>("label"),
                  required<&T::documentation>("documentation"),
                  required<&T::tightening_polarity>("tightening_polarity"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_ValueLabelUnchecked>(min_length("label", 1), max_length("label", 64),
                                                               min_length("documentation", 1),
                                                               max_length("documentation", 512));
  }
  friend bool operator==(const ControlCatalogV1_ValueLabelUnchecked&,
                         const ControlCatalogV1_ValueLabelUnchecked&) = default;
};
using ControlCatalogV1_ValueLabel = Checked<ControlCatalogV1_ValueLabelUnchecked>;

}  // namespace varnel::schemas
