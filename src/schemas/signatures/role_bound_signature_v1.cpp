#include "schemas/signatures/role_bound_signature_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(RoleBoundSignatureV1Unchecked)

CheckResult RoleBoundSignatureV1Unchecked::check(const json::Value& form) {
  return run_checks(form,  //
                    min_length("key_id", 1), max_length("key_id", 128), character_class("key_id", "identifier"),
                    min_length("signature_suite_id", 1), max_length("signature_suite_id", 128),
                    character_class("signature_suite_id", "identifier"),
                    min_length("signer_trust_domain_id", 1), max_length("signer_trust_domain_id", 128),
                    character_class("signer_trust_domain_id", "identifier"),
                    min_length("signature", 88), max_length("signature", 88));
}

}  // namespace varnel::schemas
