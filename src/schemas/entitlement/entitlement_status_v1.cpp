/*
 * Expands the record implementation macro for the status coordinate and chain anchor.
 */
#include "schemas/entitlement/entitlement_status_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementStatusCoordinateV1)
VARNEL_RECORD_IMPL(EntitlementStatusChainAnchorV1)

}  // namespace varnel::schemas
