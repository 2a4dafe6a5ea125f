/*
 * Defines the readers and writers of the inclusion proof record.
 */
#include "schemas/receipt_mint_result/inclusion_proof.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(InclusionProof)

}  // namespace varnel::schemas
