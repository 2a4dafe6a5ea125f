/*
 * Expands VARNEL_RECORD_IMPL once for each record its header declares.
 */
#include "schemas/attestation_v3/event_and_network_reference.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3_EventUnchecked)
VARNEL_RECORD_IMPL(AttestationV3_NetworkReference)

}  // namespace varnel::schemas
