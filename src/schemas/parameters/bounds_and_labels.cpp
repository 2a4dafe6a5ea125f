// The readers, list readers and writers of a parameter definition's integer bounds, fixed-decimal bounds,
// allowed value set and value labels.

#include "schemas/parameters/bounds_and_labels.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_IntegerBoundsUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_FixedDecimalBoundsUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_AllowedValueSetUnchecked)
VARNEL_RECORD_IMPL(ControlCatalogV1_ValueLabelUnchecked)

}  // namespace varnel::schemas
