// Reading and writing of a control's documentation: the texts shown to customers and its place in a display list.

#include "schemas/control_catalog/documentation.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_DocumentationUnchecked)

}  // namespace varnel::schemas
