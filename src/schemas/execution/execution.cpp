// The reader, list reader and writer of how a control runs (a control's `execution`), the union tagged by `stage`.

#include "schemas/execution/execution.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_Execution)

}  // namespace varnel::schemas
