// The reader, list reader and writer of the entitlement binding (its unchecked form), from its member table.

#include "schemas/entitlement/entitlement_binding_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EntitlementBindingV1Unchecked)

}  // namespace varnel::schemas
