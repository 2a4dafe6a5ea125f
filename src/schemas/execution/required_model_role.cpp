// The reader, list reader and writer of the model a control needs (the required model role's unchecked form).

#include "schemas/execution/required_model_role.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_RequiredModelRoleUnchecked)

}  // namespace varnel::schemas
