/*
 * Expands VARNEL_RECORD_IMPL for the entitlement binding record declared in the header.
 */
#include "schemas/entitlement/entitlement_binding_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementBindingV1Unchecked)

}  // namespace varnel::schemas
