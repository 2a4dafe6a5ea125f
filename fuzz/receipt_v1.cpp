// The v1 receipt reader, from bytes through the strict JSON reader: any bytes give a receipt or a
// message; a receipt read is verified, and its written form reads back to the same form.

#include "attestation/v1/receipt.h"
#include "fuzz_support.h"
#include "platform/json/reader.h"

using namespace varnel;
using v1::ReceiptV1;

VARNEL_FUZZ_ENTRY(receipt_v1) {
  auto document = json::parse_strict(fuzz::text_of(data, size));
  if (!document) return 0;
  auto receipt = ReceiptV1::read_from_value(std::move(*document));
  if (!receipt) return 0;
  (void)receipt->signable_bytes();
  (void)receipt->leaf_hash();
  (void)receipt->validate_payload();
  (void)receipt->verify();
  auto form = ReceiptV1::to_value(*receipt);
  fuzz::require(form.has_value(), "a receipt read is written");
  auto again = ReceiptV1::read_from_value(*form);
  fuzz::require(again.has_value(), "a written receipt reads back");
  fuzz::require(ReceiptV1::to_value(*again) == form, "a written receipt reads back to the same form");
  return 0;
}
