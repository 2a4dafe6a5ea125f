/*
 * Expands the record implementation macro for the unchecked channel set.
 */
#include "schemas/execution/channel_set.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ChannelSetUnchecked)

}  // namespace varnel::schemas
