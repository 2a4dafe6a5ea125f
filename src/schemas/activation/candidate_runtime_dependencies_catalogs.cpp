/*
 * Expands the record implementation macro for the runtime-dependency record and the catalogs
 * record.
 */
#include "schemas/activation/candidate_runtime_dependencies_catalogs.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateRuntimeDependencies)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCatalogs)

}  // namespace varnel::schemas
