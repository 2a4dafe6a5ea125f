/*
 * Expands VARNEL_RECORD_IMPL for the pinned reference and the requirement class records.
 */
#include "schemas/control_catalog/references.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_PinnedCatalogReferenceUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_RequirementClassUnchecked)

}  // namespace varnel::schemas
