/*
 * Expands VARNEL_RECORD_IMPL for the data restrictions record declared in the header.
 */
#include "schemas/control_catalog/data_restrictions.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_DataRestrictionsUnchecked)

}  // namespace varnel::schemas
