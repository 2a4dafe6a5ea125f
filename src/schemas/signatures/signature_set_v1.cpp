/*
 * Invokes the record implementation macro for the unchecked signature set.
 */
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignatureSetV1Unchecked)

}  // namespace varnel::schemas
