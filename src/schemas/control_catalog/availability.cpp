/*
 * Expands the record implementation macro for the control availability union.
 */
#include "schemas/control_catalog/availability.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_Availability)

}  // namespace varnel::schemas
