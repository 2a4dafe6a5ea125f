// The reader, list reader and writer of a signature set (its unchecked form), from its member table.

#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignatureSetV1Unchecked)

}  // namespace varnel::schemas
