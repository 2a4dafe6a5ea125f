// The reader, list reader and writer of the entitlement grant (its unchecked form), the union tagged by "kind".

#include "schemas/entitlement/entitlement_grant_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementGrantV1Unchecked)

}  // namespace varnel::schemas
