/*
 * Defines the readers and writers of the parameter definition union.
 */
#include "schemas/parameters/parameter_definition.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ParameterDefinitionUnchecked)

}  // namespace varnel::schemas
