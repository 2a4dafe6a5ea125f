/*
 * Expands VARNEL_RECORD_IMPL for the documentation record declared in the header.
 */
#include "schemas/control_catalog/documentation.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_DocumentationUnchecked)

}  // namespace varnel::schemas
