/*
 * Expands the record implementation macro for the unchecked model role requirement.
 */
#include "schemas/execution/required_model_role.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_RequiredModelRoleUnchecked)

}  // namespace varnel::schemas
