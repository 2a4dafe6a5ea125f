/*
 * Expands the record implementation macro for AttestationV3Unchecked, the attestation's unwrapped
 * form.
 */
#include "schemas/attestation_v3/attestation_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3Unchecked)

}  // namespace varnel::schemas
