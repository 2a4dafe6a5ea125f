/*
 * Expands the record implementation macro for the change and reason code records.
 */
#include "schemas/config_revision/config_change_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ConfigChangeV1)
VARNEL_RECORD_IMPL(ConfigRevisionReasonCodeV1)

}  // namespace varnel::schemas
