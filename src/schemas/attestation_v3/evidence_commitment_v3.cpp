// Reading and writing of a v3 attestation's evidence commitment: keyed tags of the private evidence bodies,
// their byte lengths and a keyed digest.

#include "schemas/attestation_v3/evidence_commitment_v3.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(EvidenceCommitmentV3Unchecked)

}  // namespace varnel::schemas
