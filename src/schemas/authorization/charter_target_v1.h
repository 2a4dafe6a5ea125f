#pragma once
// The deployment a charter-governed record applies to: organization, system and environment. Any
// texts; reading is the whole check.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct CharterTargetV1 {
  std::string organization_id;
  std::string system_id;
  std::string environment_id;

  VARNEL_RECORD(CharterTargetV1);
  static constexpr auto describe() {
    using T = CharterTargetV1;
    return record("CharterTargetV1", required<&T::organization_id>("organization_id"),
                  required<&T::system_id>("system_id"), required<&T::environment_id>("environment_id"));
  }
  friend bool operator==(const CharterTargetV1&, const CharterTargetV1&) = default;
};

}  // namespace varnel::schemas
