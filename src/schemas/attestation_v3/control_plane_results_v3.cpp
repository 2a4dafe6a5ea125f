/*
 * Expands the record implementation macro for four records, the nested ones before the whole that
 * holds them.
 */
#include "schemas/attestation_v3/control_plane_results_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlPlaneResultsV3_Determination)
VARNEL_RECORD_IMPL(ControlPlaneResultsV3_GapUnchecked)
VARNEL_RECORD_IMPL(ControlPlaneResultsV3_AccountingUnchecked)
VARNEL_RECORD_IMPL(ControlPlaneResultsV3Unchecked)

}  // namespace varnel::schemas
