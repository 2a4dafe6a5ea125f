/*
 * Expands VARNEL_RECORD_IMPL once for the drift action record its header declares.
 */
#include "schemas/attestation_v3/drift_action.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlPlaneResultsV3_DriftActionUnchecked)

}  // namespace varnel::schemas
