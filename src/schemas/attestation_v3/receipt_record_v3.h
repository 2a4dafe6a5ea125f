#pragma once
// The v3 receipt record: a v3 attestation as kept by the platform, with the witness's answer for it,
// an optional consistency proof from an earlier head of the witness log, and the optional private
// evidence payload the attestation commits to. The records carry data only: the attestation and the
// witness answer are held as received (a map of members) for the verifiers that hash and check them.

#include <optional>
#include <string>
#include <vector>

#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/runtime/map_codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The private evidence bodies, each standard padded base64 text as read.
struct EvidencePayloadV3 {
  std::string request_body;
  std::optional<std::string> response_body;
  std::optional<std::string> translated_request_body;
  std::optional<std::string> delivered_response_body;

  VARNEL_RECORD(EvidencePayloadV3);
  static constexpr auto describe() {
    using T = EvidencePayloadV3;
    return record("EvidencePayloadV3", required<&T::request_body, codec::b64>("request_body"),
                  optional<&T::response_body, codec::b64>("response_body"),
                  optional<&T::translated_request_body, codec::b64>("translated_request_body"),
                  optional<&T::delivered_response_body, codec::b64>("delivered_response_body"));
  }
  friend bool operator==(const EvidencePayloadV3&, const EvidencePayloadV3&) = default;
};

struct ReceiptRecordV3_ConsistencyUnchecked {
  JsonMap previous_tree_head;     // the earlier signed tree head, as received
  std::vector<std::string> path;  // the consistency proof's hashes, as received

  VARNEL_RECORD(ReceiptRecordV3_ConsistencyUnchecked);
  static constexpr auto describe() {
    using T = ReceiptRecordV3_ConsistencyUnchecked;
    return record("ReceiptRecordV3__ConsistencyUnchecked",
                  required<&T::previous_tree_head, codec::map<>>("previous_tree_head"), required<&T::path>("path"));
  }
  static constexpr auto checks() { return record_checks<ReceiptRecordV3_ConsistencyUnchecked>(max_items("path", 64)); }
  friend bool operator==(const ReceiptRecordV3_ConsistencyUnchecked&,
                         const ReceiptRecordV3_ConsistencyUnchecked&) = default;
};
using ReceiptRecordV3_Consistency = Checked<ReceiptRecordV3_ConsistencyUnchecked>;

struct ReceiptRecordV3 {
  std::string schema_version;
  JsonMap attestation;            // the v3 attestation as received (to_object gives it back)
  std::optional<JsonMap> sarvek;  // the witness's answer: a receipt mint result or a bare v1 receipt
  std::optional<ReceiptRecordV3_Consistency> consistency;
  std::optional<EvidencePayloadV3> evidence;

  VARNEL_RECORD(ReceiptRecordV3);
  static constexpr auto describe() {
    using T = ReceiptRecordV3;
    return record("ReceiptRecordV3", required<&T::schema_version, AttestationV3SchemaVersion>("schema_version"),
                  required<&T::attestation, codec::map<>>("attestation"), optional<&T::sarvek, codec::map<>>("sarvek"),
                  optional<&T::consistency>("consistency"), optional<&T::evidence>("evidence"));
  }
  friend bool operator==(const ReceiptRecordV3&, const ReceiptRecordV3&) = default;
};

}  // namespace varnel::schemas
