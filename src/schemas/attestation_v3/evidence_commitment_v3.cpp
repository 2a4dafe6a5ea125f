/*
 * Expands VARNEL_RECORD_IMPL once for the evidence commitment record.
 */
#include "schemas/attestation_v3/evidence_commitment_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EvidenceCommitmentV3Unchecked)

}  // namespace varnel::schemas
