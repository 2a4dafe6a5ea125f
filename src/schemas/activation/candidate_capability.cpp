// Reading and writing of an activation candidate's capability snapshot and capability status, with their
// coordinates.

#include "schemas/activation/candidate_capability.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCapabilityCoordinate)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked)

}  // namespace varnel::schemas
