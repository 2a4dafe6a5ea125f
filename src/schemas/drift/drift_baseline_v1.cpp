/*
 * Expands VARNEL_RECORD_IMPL for the baseline and for its source record.
 */
#include "schemas/drift/drift_baseline_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(DriftBaselineSourceV1)
VARNEL_RECORD_IMPL(DriftBaselineV1)

}  // namespace varnel::schemas
