// Reading and writing of one configuration change of a revision and of the revision's reason code.

#include "schemas/config_revision/config_change_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ConfigChangeV1)
VARNEL_RECORD_IMPL(ConfigRevisionReasonCodeV1)

}  // namespace varnel::schemas
