#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignatureSetV1Unchecked)

CheckResult SignatureSetV1Unchecked::check(const json::Value& form) {
  return run_checks(form,  //
                    max_items("signatures", 32),
                    sorted("signatures", "role.value", "key_id", "signature_suite_id"),
                    unique("signatures", "role.value", "key_id", "signature_suite_id"));
}

}  // namespace varnel::schemas
