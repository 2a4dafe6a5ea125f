/*
 * Expands the record implementation macro for the execution union.
 */
#include "schemas/execution/execution.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_Execution)

}  // namespace varnel::schemas
