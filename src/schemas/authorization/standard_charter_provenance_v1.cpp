/*
 * Expands the record implementation macro for the unchecked provenance record that the header
 * declares.
 */
#include "schemas/authorization/standard_charter_provenance_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(StandardCharterProvenanceV1Unchecked)

}  // namespace varnel::schemas
