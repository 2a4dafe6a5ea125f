// The reader, list reader and writer of the signature role record: its pinned schema and one role word.

#include "schemas/signatures/signature_role_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignatureRoleV1)

}  // namespace varnel::schemas
