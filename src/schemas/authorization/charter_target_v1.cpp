/*
 * Expands VARNEL_RECORD_IMPL once for the charter target record.
 */
#include "schemas/authorization/charter_target_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(CharterTargetV1)

}  // namespace varnel::schemas
