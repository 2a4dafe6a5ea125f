/*
 * Expands the record implementation macro for the unchecked grant union.
 */
#include "schemas/entitlement/entitlement_grant_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementGrantV1Unchecked)

}  // namespace varnel::schemas
