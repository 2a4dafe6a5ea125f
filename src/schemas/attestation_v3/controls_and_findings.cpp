/*
 * Expands the record implementation macro for the finding and control records.
 */
#include "schemas/attestation_v3/controls_and_findings.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlPlaneResultsV3_FindingUnchecked)
VARNEL_RECORD_IMPL(ControlPlaneResultsV3_ControlUnchecked)

}  // namespace varnel::schemas
