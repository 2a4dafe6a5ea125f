/*
 * Invokes the record implementation macro for the signature role record.
 */
#include "schemas/signatures/signature_role_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignatureRoleV1)

}  // namespace varnel::schemas
