/*
 * Expands VARNEL_RECORD_IMPL once for the governance authorization source record.
 */
#include "schemas/authorization/governance_authorization_source_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(GovernanceAuthorizationSourceV1)

}  // namespace varnel::schemas
