// The reader, list reader and writer of a control's parameter definition, the union tagged by `value_kind`.

#include "schemas/parameters/parameter_definition.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ParameterDefinitionUnchecked)

}  // namespace varnel::schemas
