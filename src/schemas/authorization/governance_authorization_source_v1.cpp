// Reading and writing of the governance authorization source: the governance snapshot an activation
// actor's authorization was taken from.

#include "schemas/authorization/governance_authorization_source_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(GovernanceAuthorizationSourceV1)

}  // namespace varnel::schemas
