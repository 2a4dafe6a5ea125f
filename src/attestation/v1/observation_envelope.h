#pragma once
// The v1 observation envelope ("varnel.l0_envelope.v1"): the signed record of one observed operation,
// the results of the controls applied to it and its sampling decision.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "attestation/v1/codecs.h"
#include "attestation/v1/control_plane.h"
#include "platform/error.h"
#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::v1 {

inline constexpr std::string_view kArtifactTypeL0Envelope = "varnel.l0_envelope.v1";

struct SamplingDecisionV1 {
  std::string level;
  std::uint64_t sample_value = 0;
  std::string prf_tag;

  VARNEL_RECORD(SamplingDecisionV1);
  static constexpr auto describe() {
    using T = SamplingDecisionV1;
    using namespace schemas;
    return record("SamplingDecisionV1", required<&T::level>("level"),
                  required<&T::sample_value, codec::decimal_u64>("sample_value"), required<&T::prf_tag>("prf_tag"));
  }
  friend bool operator==(const SamplingDecisionV1&, const SamplingDecisionV1&) = default;
};

struct ObservationEnvelopeV1 {
  std::string schema_version;
  std::string artifact_type;
  std::string envelope_id;
  std::string operation_id;
  std::uint64_t operation_sequence = 0;
  std::string service_id;
  std::string operation_type;
  u128 timestamp_ns = 0;
  std::string evidence_hash;
  std::string cpr_hash;
  ControlPlaneResultsV1 control_plane_results;
  SamplingDecisionV1 sampling_decision;
  // Opaque texts of the producer: signed when present, given no other meaning.
  std::optional<std::string> environment;
  std::optional<std::string> logical_operation_key;
  std::optional<std::string> charter_hash;
  std::optional<std::string> epoch;
  std::optional<std::string> canary_cohort;
  std::optional<std::string> enclave_id;
  std::optional<std::string> verdict;
  std::optional<std::string> clock_source;
  std::optional<std::string> snapshot_hash;
  std::optional<std::string> judge_snapshot_hash;
  std::string public_key;  // standard padded base64 of 32 bytes
  std::string key_id;      // carried only: neither signed nor compared with public_key
  std::optional<std::string> signature;

  // Reading: an object, or an array of the 25 members in declaration order (members 13 to 22 may be
  // left off the end); the error is the message text alone. Writing (to_value): the wire form, members
  // in declaration order, absent members 13 to 22 left out (an absent signature as null), integers as
  // decimal strings, scores as their shortest 32-bit decimal.
  VARNEL_RECORD(ObservationEnvelopeV1);
  static constexpr auto describe() {
    using T = ObservationEnvelopeV1;
    using namespace schemas;
    return record(
        "ObservationEnvelopeV1", required<&T::schema_version>("schema_version"),
        required<&T::artifact_type>("artifact_type"), required<&T::envelope_id>("envelope_id"),
        required<&T::operation_id>("operation_id"),
        required<&T::operation_sequence, codec::decimal_u64>("operation_sequence"),
        required<&T::service_id>("service_id"), required<&T::operation_type>("operation_type"),
        required<&T::timestamp_ns, codec::decimal_u128>("timestamp_ns"), required<&T::evidence_hash>("evidence_hash"),
        required<&T::cpr_hash>("cpr_hash"), required<&T::control_plane_results>("control_plane_results"),
        required<&T::sampling_decision>("sampling_decision"), optional<&T::environment>("environment"),
        optional<&T::logical_operation_key>("logical_operation_key"), optional<&T::charter_hash>("charter_hash"),
        optional<&T::epoch>("epoch"), optional<&T::canary_cohort>("canary_cohort"),
        optional<&T::enclave_id>("enclave_id"), optional<&T::verdict>("verdict"),
        optional<&T::clock_source>("clock_source"), optional<&T::snapshot_hash>("snapshot_hash"),
        optional<&T::judge_snapshot_hash>("judge_snapshot_hash"), required<&T::public_key>("public_key"),
        required<&T::key_id>("key_id"), nullable<&T::signature>("signature"));
  }

  // "varnel.v1.l0_envelope", a line feed, then the canonical JSON of the wire form read back, without
  // public_key, key_id and signature.
  std::expected<std::string, Error> signable_bytes() const;
  // Header, control-plane shape, cpr_hash, then the signature under the envelope's own public_key.
  // Whether that key is trusted is the caller's question.
  std::expected<void, Error> verify() const;
};

}  // namespace varnel::v1
