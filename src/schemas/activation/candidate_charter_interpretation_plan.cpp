// Reading and writing of an activation candidate's charter, interpretation and enforcement plan.

#include "schemas/activation/candidate_charter_interpretation_plan.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateCharterUnchecked)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateInterpretationUnchecked)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateEnforcementPlanUnchecked)

}  // namespace varnel::schemas
