// Reading and writing of one control of the control catalog: what the gateway enforces, and how.

#include "schemas/control_catalog/control.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ControlUnchecked)

}  // namespace varnel::schemas
