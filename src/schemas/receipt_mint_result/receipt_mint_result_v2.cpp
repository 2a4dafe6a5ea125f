// The reader, list reader and writer of the receipt mint result, the witness service's answer when it mints
// a receipt.

#include "schemas/receipt_mint_result/receipt_mint_result_v2.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ReceiptMintResultV2)

}  // namespace varnel::schemas
