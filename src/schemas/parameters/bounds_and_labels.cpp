/*
 * Defines the readers, list readers and writers of the four records behind the checked bounds,
 * allowed-value and label types.
 */
#include "schemas/parameters/bounds_and_labels.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_IntegerBoundsUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_FixedDecimalBoundsUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_AllowedValueSetUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_ValueLabelUnchecked)

}  // namespace varnel::schemas
