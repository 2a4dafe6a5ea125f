#pragma once
// Whether a control is real and wired into the gateway: a tagged union on `fidelity`, each variant with
// the one member `wiring_state`. A real control is always "wired" (a pinned text); the other fidelities
// take one of three other wiring words. Every rule holds while reading, so there are no checks, and
// whatever shape was read, the written form is the two-member object the catalog's self-hash covers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class ControlCatalogV1_AvailabilityWiringState : std::uint8_t { BuiltNotWired, Stub, Retired };
constexpr auto unit_variant_names(ControlCatalogV1_AvailabilityWiringState) {
  return std::to_array<std::string_view>({"built_not_wired", "stub", "retired"});
}

struct ControlCatalogV1_Availability {
  struct Real {
    std::string wiring_state;  // "wired"
    static constexpr auto describe() {
      return record("Real", required<&Real::wiring_state, codec::pinned<"wired">>("wiring_state"));
    }
    friend bool operator==(const Real&, const Real&) = default;
  };
  // The fidelities that are not real share their shape.
  template <FixedString Variant>
  struct NotReal {
    ControlCatalogV1_AvailabilityWiringState wiring_state;
    static constexpr auto describe() {
      return record(Variant.view(), required<&NotReal::wiring_state>("wiring_state"));
    }
    friend bool operator==(const NotReal&, const NotReal&) = default;
  };
  using Reference = NotReal<"Reference">;
  using Pending = NotReal<"Pending">;
  using Unsupported = NotReal<"Unsupported">;

  std::variant<Real, Reference, Pending, Unsupported> value;

  VARNEL_RECORD(ControlCatalogV1_Availability);
  static constexpr auto describe() {
    return tagged_union<&ControlCatalogV1_Availability::value>("ControlCatalogV1__Availability", "fidelity", "real",
                                                               "reference", "pending", "unsupported");
  }
  friend bool operator==(const ControlCatalogV1_Availability&, const ControlCatalogV1_Availability&) = default;
};

}  // namespace varnel::schemas
