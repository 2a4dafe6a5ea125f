#pragma once
// Every generated record type, in family order: the shared record tests and the record fuzz target run
// over this list. A new record joins here when it lands.

#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/attestation_v3/receipt_record_v3.h"
#include "schemas/signatures/role_bound_signature_v1.h"
#include "schemas/signatures/signature_role_v1.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

template <class... Records>
struct RecordList {};

using AllRecords = RecordList<
    // signatures
    SignatureRoleV1, RoleBoundSignatureV1, SignatureSetV1,
    // attestation_v3
    AttestationV3, AttestationV3_Source, AttestationV3_Configuration, AttestationV3_Trace, AttestationV3_Inference,
    AttestationV3_Review, AttestationV3_Sampling, AttestationV3_Event, AttestationV3_NetworkReference,
    EvidenceCommitmentV3, ControlPlaneResultsV3, ControlPlaneResultsV3_Determination,
    ControlPlaneResultsV3_Accounting, ControlPlaneResultsV3_Gap, ControlPlaneResultsV3_Control,
    ControlPlaneResultsV3_Finding, ControlPlaneResultsV3_DriftAction, ReceiptRecordV3, ReceiptRecordV3_Consistency,
    EvidencePayloadV3>;

}  // namespace varnel::schemas
