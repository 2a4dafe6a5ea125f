/*
 * Expands VARNEL_RECORD_IMPL once for the activation actor authorization.
 */
#include "schemas/authorization/activation_actor_authorization_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationActorAuthorizationV1Unchecked)

}  // namespace varnel::schemas
