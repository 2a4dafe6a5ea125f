#pragma once
// The v1 derived-event envelope ("varnel.l2_envelope.v1"): one event derived from an attested operation,
// its payload and the payload's digest, signed by the component that emitted it.

#include <expected>
#include <optional>
#include <string>

#include "attestation/v1/codecs.h"
#include "platform/error.h"
#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::v1 {

inline constexpr std::string_view kArtifactTypeL2Envelope = "varnel.l2_envelope.v1";

struct DerivedEventEnvelopeV1 {
  std::string schema_version;
  std::string artifact_type;
  std::string envelope_id;
  std::string subject_attestation_hash;
  std::string event_type;
  u128 timestamp_ns = 0;
  std::string evidence_hash;
  std::string event_hash;     // SHA-256 (bare hex) of the canonical JSON of event_payload
  json::Value event_payload;  // any value, null included
  std::optional<std::string> environment;
  std::string public_key;  // standard padded base64 of 32 bytes
  std::string key_id;      // carried only
  std::optional<std::string> signature;

  // Reading: an object, or an array of the 13 members in declaration order (environment may be left
  // off the end); the error is the message text alone. Writing (to_value): the wire form, members in
  // declaration order, an absent environment left out (an absent signature as null), the time as a
  // decimal string, the payload as is.
  VARNEL_RECORD(DerivedEventEnvelopeV1);
  static constexpr auto describe() {
    using T = DerivedEventEnvelopeV1;
    using namespace schemas;
    return record(
        "DerivedEventEnvelopeV1", required<&T::schema_version>("schema_version"),
        required<&T::artifact_type>("artifact_type"), required<&T::envelope_id>("envelope_id"),
        required<&T::subject_attestation_hash>("subject_attestation_hash"), required<&T::event_type>("event_type"),
        required<&T::timestamp_ns, codec::decimal_u128>("timestamp_ns"), required<&T::evidence_hash>("evidence_hash"),
        required<&T::event_hash>("event_hash"), required<&T::event_payload>("event_payload"),
        optional<&T::environment>("environment"), required<&T::public_key>("public_key"),
        required<&T::key_id>("key_id"), nullable<&T::signature>("signature"));
  }

  // "varnel.v1.l2_envelope", a line feed, then the canonical JSON of the wire form read back, without
  // public_key, key_id and signature.
  std::expected<std::string, Error> signable_bytes() const;
  // Header, digest forms, event_hash against the payload, then the signature under the envelope's own
  // public_key.
  std::expected<void, Error> verify() const;
};

}  // namespace varnel::v1
