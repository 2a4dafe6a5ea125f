/*
 * Holds the record implementation of the unchecked candidate; nothing else.
 */
#include "schemas/activation/activation_candidate_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1Unchecked)

}  // namespace varnel::schemas
