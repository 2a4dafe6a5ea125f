#pragma once
// Every generated record type, in family order: the shared record tests and the record fuzz target run
// over this list. A new record joins here when it lands.

#include "schemas/signatures/role_bound_signature_v1.h"
#include "schemas/signatures/signature_role_v1.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

template <class... Records>
struct RecordList {};

using AllRecords = RecordList<
    // signatures
    SignatureRoleV1, RoleBoundSignatureV1, SignatureSetV1>;

}  // namespace varnel::schemas
