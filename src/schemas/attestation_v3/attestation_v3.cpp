// Reading and writing of the v3 attestation: the signed statement the platform's runtime makes about one
// governed operation.

#include "schemas/attestation_v3/attestation_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3Unchecked)

}  // namespace varnel::schemas
