/*
 * Expands the record implementation macro for SignedTreeHeadV2, whose member table the header
 * declares.
 */
#include "schemas/receipt_mint_result/signed_tree_head_v2.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(SignedTreeHeadV2)

}  // namespace varnel::schemas
