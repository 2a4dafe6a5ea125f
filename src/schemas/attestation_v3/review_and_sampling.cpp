/*
 * Expands VARNEL_RECORD_IMPL once for the review and sampling records.
 */
#include "schemas/attestation_v3/review_and_sampling.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3_ReviewUnchecked)
VARNEL_RECORD_IMPL(AttestationV3_SamplingUnchecked)

}  // namespace varnel::schemas
