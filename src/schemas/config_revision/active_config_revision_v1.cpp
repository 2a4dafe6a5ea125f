/*
 * Expands the record implementation macro for the unchecked active-revision record that the header
 * declares.
 */
#include "schemas/config_revision/active_config_revision_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActiveConfigRevisionV1Unchecked)

}  // namespace varnel::schemas
