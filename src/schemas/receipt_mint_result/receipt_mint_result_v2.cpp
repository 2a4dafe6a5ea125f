/*
 * Defines the readers and writers of the receipt mint result record.
 */
#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ReceiptMintResultV2)

}  // namespace varnel::schemas
