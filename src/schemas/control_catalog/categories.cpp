/*
 * Expands VARNEL_RECORD_IMPL for the category record, counterpart of its struct's VARNEL_RECORD.
 */
#include "schemas/control_catalog/categories.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_CategoryUnchecked)

}  // namespace varnel::schemas
