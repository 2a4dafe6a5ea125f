// The reader, list reader and writer of the channels an execution stage runs on (the channel set's unchecked form).

#include "schemas/execution/channel_set.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1_ChannelSetUnchecked)

}  // namespace varnel::schemas
