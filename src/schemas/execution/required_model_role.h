#pragma once
// The model a control needs when it runs on one: the role, the model catalog that defines it, the least
// model I/O contract and the least model manifest version. Digests and the version stay text.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlCatalogV1_RequiredModelRoleUnchecked {
  std::string model_catalog_sha256;
  std::string model_role;
  std::string minimum_model_io_contract_sha256;
  std::string minimum_model_manifest_version;

  VARNEL_RECORD(ControlCatalogV1_RequiredModelRoleUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_RequiredModelRoleUnchecked;
    return record("ControlCatalogV1__RequiredModelRoleUnchecked",
                  required<&T::model_catalog_sha256, codec::sha256_hex>("model_catalog_sha256"),
                  required<&T::model_role>("model_role"),
                  required<&T::minimum_model_io_contract_sha256, codec::sha256_hex>("minimum_model_io_contract_sha256"),
                  required<&T::minimum_model_manifest_version, codec::u64_string>("minimum_model_manifest_version"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_RequiredModelRoleUnchecked>(
        min_length("model_role", 1), max_length("model_role", 128), character_class("model_role", "identifier"));
  }
  friend bool operator==(const ControlCatalogV1_RequiredModelRoleUnchecked&,
                         const ControlCatalogV1_RequiredModelRoleUnchecked&) = default;
};

using ControlCatalogV1_RequiredModelRole = Checked<ControlCatalogV1_RequiredModelRoleUnchecked>;

}  // namespace varnel::schemas
