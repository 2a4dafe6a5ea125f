/*
 * Invokes the record implementation macro for the unchecked signature entry.
 */
#include "schemas/signatures/role_bound_signature_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(RoleBoundSignatureV1Unchecked)

}  // namespace varnel::schemas
