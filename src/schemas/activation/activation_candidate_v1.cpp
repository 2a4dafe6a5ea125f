// Reading and writing of the activation candidate: everything one activation was compiled and approved
// against.

#include "schemas/activation/activation_candidate_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1Unchecked)

}  // namespace varnel::schemas
