/*
 * Expands VARNEL_RECORD_IMPL once for the trace and inference records.
 */
#include "schemas/attestation_v3/trace_and_inference.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3_TraceUnchecked)
VARNEL_RECORD_IMPL(AttestationV3_InferenceUnchecked)

}  // namespace varnel::schemas
