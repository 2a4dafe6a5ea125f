// Checks that name a member the record does not declare must not compile. Compiled once per CASE by
// tests/schemas/runtime/compile_fail/run.cmake; without CASE it must compile (the control).

#include <optional>
#include <string>
#include <vector>

#include "schemas/runtime/conditional_checks.h"
#include "schemas/runtime/record.h"
#include "schemas/signatures/role_bound_signature_v1.h"

namespace varnel::schemas {

struct ProbeUnchecked {
  std::string key_id;
  std::optional<std::string> note;
  std::vector<RoleBoundSignatureV1> signatures;
  RoleBoundSignatureV1 primary;

  VARNEL_RECORD(ProbeUnchecked);
  static constexpr auto describe() {
    using T = ProbeUnchecked;
    return record("ProbeUnchecked", required<&T::key_id>("key_id"), optional<&T::note>("note"),
                  required<&T::signatures>("signatures"), required<&T::primary>("primary"));
  }
  static constexpr auto checks() {
    return record_checks<ProbeUnchecked>(
#if CASE == 1  // a misspelt member
        max_length("kye_id", 4),
#elif CASE == 2  // a misspelt piece of a nested path
        same_nullness("note", "primary.role.valeu"),
#elif CASE == 3  // a misspelt key path of a list check
        sorted("signatures", "role.value", "keyid"),
#elif CASE == 4  // a list check on a text member
        max_items("key_id", 4),
#elif CASE == 5  // a text check on a list member
        min_length("signatures", 1),
#elif CASE == 6  // a path that walks into a list
        same_nullness("note", "signatures.key_id"),
#elif CASE == 7  // a projection path on list elements
        exact_membership("signatures", "rol", R"(["a"])"),
#elif CASE == 8  // a misspelt member inside a conditional check
        when("key_id", {"a"}, max_length("nte", 4)),
#endif
        min_length("key_id", 1), max_length("note", 10), sorted("signatures", "role.value", "key_id"),
        unique("signatures", "$canonical", "role.$canonical"), same_nullness("note", "primary.role.value"),
        exact_membership("signatures", "key_id", R"(["a"])"), when("key_id", {"a", "b"}, max_length("note", 4)));
  }
};

}  // namespace varnel::schemas

int main() { return static_cast<int>(decltype(varnel::schemas::ProbeUnchecked::checks())::size); }
