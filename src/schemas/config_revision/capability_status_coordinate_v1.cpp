/*
 * Expands the record implementation macro for the coordinate of two epochs.
 */
#include "schemas/config_revision/capability_status_coordinate_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(CapabilityStatusCoordinateV1)

}  // namespace varnel::schemas
