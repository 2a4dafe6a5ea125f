#pragma once
// What a control points at outside itself: an entry of another catalog, pinned by that catalog's
// digest (its evidence family and the five lists of what it needs at run time), and the requirement
// concepts it satisfies. Only the form is checked; the program never reads the catalogs or concepts
// named here.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlCatalogV1_PinnedCatalogReferenceUnchecked {
  std::string catalog_id;
  std::string catalog_sha256;
  std::string entry_id;

  VARNEL_RECORD(ControlCatalogV1_PinnedCatalogReferenceUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_PinnedCatalogReferenceUnchecked;
    return record("ControlCatalogV1__PinnedCatalogReferenceUnchecked", required<&T::catalog_id>("catalog_id"),
                  required<&T::catalog_sha256, codec::sha256_hex>("catalog_sha256"),
                  required<&T::entry_id>("entry_id"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_PinnedCatalogReferenceUnchecked>(
        min_length("catalog_id", 1), max_length("catalog_id", 128), character_class("catalog_id", "identifier"),
        min_length("entry_id", 1), max_length("entry_id", 128), character_class("entry_id", "identifier"));
  }
  friend bool operator==(const ControlCatalogV1_PinnedCatalogReferenceUnchecked&,
                         const ControlCatalogV1_PinnedCatalogReferenceUnchecked&) = default;
};

using ControlCatalogV1_PinnedCatalogReference = Checked<ControlCatalogV1_PinnedCatalogReferenceUnchecked>;

struct ControlCatalogV1_RequirementClassUnchecked {
  std::string concept_id;

  VARNEL_RECORD(ControlCatalogV1_RequirementClassUnchecked);
  static constexpr auto describe() {
    return record("ControlCatalogV1__RequirementClassUnchecked",
                  required<&ControlCatalogV1_RequirementClassUnchecked::concept_id>("concept_id"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_RequirementClassUnchecked>(
        min_length("concept_id", 1), max_length("concept_id", 128), character_class("concept_id", "identifier"));
  }
  friend bool operator==(const ControlCatalogV1_RequirementClassUnchecked&,
                         const ControlCatalogV1_RequirementClassUnchecked&) = default;
};

using ControlCatalogV1_RequirementClass = Checked<ControlCatalogV1_RequirementClassUnchecked>;

}  // namespace varnel::schemas
