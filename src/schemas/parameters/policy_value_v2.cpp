// The readers, list readers and writers of the typed policy value (the union tagged by "kind") and of its
// eight kind bodies.

#include "schemas/parameters/policy_value_v2.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(PolicyValueV2_BooleanValue)
VARNEL_RECORD_IMPL(PolicyValueV2_IntegerValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_FixedDecimalValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_EnumValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_StringValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_ArrayValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_DurationValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2_PathValueUnchecked)
VARNEL_RECORD_IMPL(PolicyValueV2)

}  // namespace varnel::schemas
