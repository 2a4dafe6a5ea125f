/*
 * Defines the readers and writers of the configuration path rule record.
 */
#include "schemas/parameters/config_path_rule_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ConfigPathRuleV1)

}  // namespace varnel::schemas
