// Reading and writing of the standard charter provenance: where a standard charter package came from.

#include "schemas/authorization/standard_charter_provenance_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(StandardCharterProvenanceV1Unchecked)

}  // namespace varnel::schemas
