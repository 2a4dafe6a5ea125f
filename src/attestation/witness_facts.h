#pragma once
// The six facts a witness signs about an attestation it saw, as the one JSON object that both receipt
// forms sign: attestation_hash, heartbeat_epoch, binary_hash, network_state_hash, mono_counter and
// wall_time_ns, in that order, the two counters as decimal strings. The v1 receipt signs its canonical
// JSON under the receipt domain; a Sarvek receipt signs it as compact JSON in this order and takes the
// canonical JSON as its Merkle leaf.

#include "core/decimal_string.h"
#include "platform/json/value.h"

namespace varnel::witness_facts {

// Of any receipt that carries the six under these names (v1::ReceiptV1, sarvek_receipt_v2::Receipt).
template <class Receipt>
json::Value signed_body(const Receipt& receipt) {
  return json::Value::object({
      {"attestation_hash", json::Value::string(receipt.attestation_hash)},
      {"heartbeat_epoch", decimal_string::write_u64(receipt.heartbeat_epoch)},
      {"binary_hash", json::Value::string(receipt.binary_hash)},
      {"network_state_hash", json::Value::string(receipt.network_state_hash)},
      {"mono_counter", decimal_string::write_u64(receipt.mono_counter)},
      {"wall_time_ns", json::Value::string(receipt.wall_time_ns)},
  });
}

}  // namespace varnel::witness_facts
