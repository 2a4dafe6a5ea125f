#pragma once
// The role-bound signatures a governed record carries: one to 32, sorted and unique by role, key and
// suite. Checked for form only; no signature of a set is ever verified.

#include <string>
#include <string_view>
#include <vector>

#include "schemas/runtime/record.h"
#include "schemas/signatures/role_bound_signature_v1.h"

namespace varnel::schemas {

struct SignatureSetV1Unchecked {
  static constexpr std::string_view kSchema = "varnel.signature_set.v1";

  std::string schema;
  std::vector<RoleBoundSignatureV1> signatures;  // document order

  VARNEL_RECORD(SignatureSetV1Unchecked);
  static constexpr auto describe() {
    using T = SignatureSetV1Unchecked;
    return record("SignatureSetV1Unchecked", required<&T::schema, codec::pinned<"varnel.signature_set.v1">>("schema"),
                  required<&T::signatures, codec::non_empty_list<>>("signatures"));
  }
  static constexpr auto checks() {
    return record_checks<SignatureSetV1Unchecked>(max_items("signatures", 32),
                                                  sorted("signatures", "role.value", "key_id", "signature_suite_id"),
                                                  unique("signatures", "role.value", "key_id", "signature_suite_id"));
  }
  friend bool operator==(const SignatureSetV1Unchecked&, const SignatureSetV1Unchecked&) = default;
};

using SignatureSetV1 = Checked<SignatureSetV1Unchecked>;

}  // namespace varnel::schemas
