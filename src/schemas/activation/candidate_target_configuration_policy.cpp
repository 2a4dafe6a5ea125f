// Reading and writing of an activation candidate's target, configuration and policy.

#include "schemas/activation/candidate_target_configuration_policy.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateTargetUnchecked)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidateConfigurationUnchecked)
VARNEL_RECORD_IMPL(ActivationCandidateV1_ActivationCandidatePolicyUnchecked)

}  // namespace varnel::schemas
