// Reading and writing of the activation actor authorization: who may execute one activation, on what
// authority.

#include "schemas/authorization/activation_actor_authorization_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationActorAuthorizationV1Unchecked)

}  // namespace varnel::schemas
