/*
 * Expands VARNEL_RECORD_IMPL for the control record, whose members the header describes.
 */
#include "schemas/control_catalog/control.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ControlUnchecked)

}  // namespace varnel::schemas
