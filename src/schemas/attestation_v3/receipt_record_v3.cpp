/*
 * Expands VARNEL_RECORD_IMPL once for each of the three receipt records.
 */
#include "schemas/attestation_v3/receipt_record_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EvidencePayloadV3)
VARNEL_RECORD_IMPL(ReceiptRecordV3_ConsistencyUnchecked)
VARNEL_RECORD_IMPL(ReceiptRecordV3)

}  // namespace varnel::schemas
