// The readers, list readers and writers of the entitlement status coordinate and of the status chain anchor,
// the union tagged by "kind".

#include "schemas/entitlement/entitlement_status_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementStatusCoordinateV1)
VARNEL_RECORD_IMPL(EntitlementStatusChainAnchorV1)

}  // namespace varnel::schemas
