// Reading and writing of one of the six categories a control catalog groups its controls under.

#include "schemas/control_catalog/categories.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_CategoryUnchecked)

}  // namespace varnel::schemas
