/*
 * Expands VARNEL_RECORD_IMPL once for the source and configuration records.
 */
#include "schemas/attestation_v3/source_and_configuration.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(AttestationV3_SourceUnchecked)
VARNEL_RECORD_IMPL(AttestationV3_ConfigurationUnchecked)

}  // namespace varnel::schemas
