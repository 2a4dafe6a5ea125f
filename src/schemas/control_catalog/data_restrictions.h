#pragma once
// Which classes of data a control may be given and which it must never be given, by name, with the
// digest of the data-class catalog that defines the names. The names are opaque here: any text, compared
// as it is; each list is in Lorim order and holds no name twice, and nothing relates the two lists.

#include <string>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlCatalogV1_DataRestrictionsUnchecked {
  std::string data_class_catalog_sha256;
  std::vector<std::string> allowed_data_classes;     // document order
  std::vector<std::string> prohibited_data_classes;  // document order

  VARNEL_RECORD(ControlCatalogV1_DataRestrictionsUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_DataRestrictionsUnchecked;
    return record("ControlCatalogV1__DataRestrictionsUnchecked",
                  required<&T::data_class_catalog_sha256, codec::sha256_hex>("data_class_catalog_sha256"),
                  required<&T::allowed_data_classes>("allowed_data_classes"),
                  required<&T::prohibited_data_classes>("prohibited_data_classes"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_DataRestrictionsUnchecked>(
        max_items("allowed_data_classes", 256), sorted("allowed_data_classes", "$"),
        unique("allowed_data_classes", "$"),  //
        max_items("prohibited_data_classes", 256), sorted("prohibited_data_classes", "$"),
        unique("prohibited_data_classes", "$"));
  }
  friend bool operator==(const ControlCatalogV1_DataRestrictionsUnchecked&,
                         const ControlCatalogV1_DataRestrictionsUnchecked&) = default;
};

using ControlCatalogV1_DataRestrictions = Checked<ControlCatalogV1_DataRestrictionsUnchecked>;

}  // namespace varnel::schemas
