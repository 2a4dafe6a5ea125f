/*
 * Defines the attestation as one flat struct whose kind decides which optional members must be
 * present. describe() maps the members to keys and codecs and settles what is required for any
 * kind; checks() then adds identifier limits and the rules that depend on kind. The embedded parts
 * are records with descriptions of their own, and AttestationV3 wraps the whole in Checked. The
 * enums at the top supply the written names that the conditional rules compare against.
 */
#pragma once
// The v3 attestation: the signed statement the platform's runtime makes about one governed operation
// (an observation of a model call, a review, or an event), with every part it embeds. The record checks
// form and the invariants its kind imposes; `cpr_hash`, the signature and the rules across members are
// checked by the attestation verifier, over the attestation as received.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/attestation_v3/control_plane_results_v3.h"
#include "schemas/attestation_v3/event_and_network_reference.h"
#include "schemas/attestation_v3/evidence_commitment_v3.h"
#include "schemas/attestation_v3/review_and_sampling.h"
#include "schemas/attestation_v3/source_and_configuration.h"
#include "schemas/attestation_v3/trace_and_inference.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The `schema_version` of every v3 attestation and v3 receipt record.
inline constexpr FixedString kAttestationV3SchemaVersion = "3.0.0";
using AttestationV3SchemaVersion = codec::pinned<kAttestationV3SchemaVersion>;

enum class AttestationV3Kind : std::uint8_t { Observation, Review, Event };
// The parameter has no name because its type alone picks the overload. The texts stand in
// enumerator order, Review being 1 and "review" at index 1, so a new kind must take the same place
// in both lists. The conditional rules in checks() spell these texts out again and must follow a
// rename.
constexpr auto unit_variant_names(AttestationV3Kind) {
  return std::to_array<std::string_view>({"observation", "review", "event"});
}
enum class AttestationV3OperationType : std::uint8_t { Chat, Completion, Embedding, Event, JudgeReview };
// Enumerator and text share a position, as with the kind: JudgeReview is 4 and "judge_review" is
// at index 4.
constexpr auto unit_variant_names(AttestationV3OperationType) {
  return std::to_array<std::string_view>({"chat", "completion", "embedding", "event", "judge_review"});
}
enum class AttestationV3RequestOrigin : std::uint8_t { Customer, ReadinessProbe, Operator, Runtime, Judge };
constexpr auto unit_variant_names(AttestationV3RequestOrigin) {
  return std::to_array<std::string_view>({"customer", "readiness_probe", "operator", "runtime", "judge"});
}

struct AttestationV3Unchecked {
  std::string schema_version;
  // Braces give the zero enumerator, so a freshly made struct is an Observation, even though the
  // members an observation needs are still empty. Code that builds one by hand should set kind
  // itself. In the same way request_origin starts as Customer and operation_type as Chat.
  AttestationV3Kind kind{};
  std::string id;
  std::string operation_id;
  std::optional<std::string> logical_operation_key;
  // An unsigned 64-bit number kept as text, like timestamp_ns. A JSON reader that stores numbers
  // as doubles loses exactness above 2^53, or 9007199254740992, which nanosecond timestamps of the
  // present day exceed; text keeps each digit.
  std::string operation_sequence;
  AttestationV3RequestOrigin request_origin{};
  std::optional<std::string> policy_id;
  std::optional<std::string> kid;
  std::optional<std::string> sid;
  std::optional<std::string> encoder_id;
  std::optional<std::string> request_commitment;
  AttestationV3OperationType operation_type{};
  std::string timestamp_ns;
  AttestationV3_Source source;
  std::optional<AttestationV3_Configuration> configuration;
  std::optional<AttestationV3_Trace> trace;
  std::optional<AttestationV3_Inference> inference;
  std::optional<EvidenceCommitmentV3> evidence_commitment;
  std::string cpr_hash;
  // Required for each kind, but its determination is optional within it and becomes mandatory
  // through a rule in checks() when the kind is observation.
  ControlPlaneResultsV3 control_plane_results;
  std::optional<AttestationV3_Sampling> sampling_decision;
  std::optional<std::string> supersedes;
  std::optional<AttestationV3_Review> review;
  std::optional<std::string> snapshot_hash;
  std::optional<AttestationV3_NetworkReference> network_attestation;
  std::optional<AttestationV3_Event> event;
  // In padded base64, 32 bytes come to 44 characters ending in one "=", and 64 bytes to 88
  // characters ending in two.
  std::string public_key;  // standard base64 of a 32-byte Ed25519 public key
  std::string signature;   // standard base64 of a 64-byte Ed25519 signature

  // The reader of `schema_version`, which the v3 receipt record shares.
  static Read<std::string> literal_schema_version(json::Value v, Source src = Source::Direct) {
    // Uses the same pinned codec as describe(), so the accepted version text is stated once, in
    // kAttestationV3SchemaVersion. The value is taken by copy or move and then moved on, and src
    // is passed through unchanged.
    return AttestationV3SchemaVersion::read<std::string>(std::move(v), src);
  }

  VARNEL_RECORD(AttestationV3Unchecked);
  static constexpr auto describe() {
    using T = AttestationV3Unchecked;
    using Digest = codec::sha256_hex;
    // A member marked optional here may still be mandatory for one kind; that half of the contract
    // is in checks(). Moving a member from required to optional therefore needs a look at the
    // conditional rules too.
    return record(
        "AttestationV3Unchecked", required<&T::schema_version, AttestationV3SchemaVersion>("schema_version"),
        required<&T::kind>("kind"), required<&T::id>("id"), required<&T::operation_id>("operation_id"),
        optional<&T::logical_operation_key>("logical_operation_key"),
        required<&T::operation_sequence, codec::u64_string>("operation_sequence"),
        required<&T::request_origin>("request_origin"), optional<&T::policy_id>("policy_id"), optional<&T::kid>("kid"),
        optional<&T::sid>("sid"), optional<&T::encoder_id, Digest>("encoder_id"),
        optional<&T::request_commitment, Digest>("request_commitment"), required<&T::operation_type>("operation_type"),
        required<&T::timestamp_ns, codec::u64_string>("timestamp_ns"), required<&T::source>("source"),
        optional<&T::configuration>("configuration"), optional<&T::trace>("trace"),
        optional<&T::inference>("inference"), optional<&T::evidence_commitment>("evidence_commitment"),
        required<&T::cpr_hash, Digest>("cpr_hash"), required<&T::control_plane_results>("control_plane_results"),
        optional<&T::sampling_decision>("sampling_decision"), optional<&T::supersedes, Digest>("supersedes"),
        optional<&T::review>("review"), optional<&T::snapshot_hash, Digest>("snapshot_hash"),
        optional<&T::network_attestation>("network_attestation"), optional<&T::event>("event"),
        required<&T::public_key, codec::b64_fixed_len<32>>("public_key"),
        required<&T::signature, codec::b64_fixed_len<64>>("signature"));
  }
  static constexpr auto checks() {
    // The rules on kind aren't symmetric. review and event are demanded for their own kind and
    // forbidden for the others, while supersedes, policy_id, kid, sid and sampling_decision are
    // demanded for one kind but not forbidden elsewhere. So a review without supersedes fails, an
    // event that carries a review fails, and an event that carries a policy_id breaks none of
    // them. The dotted key reaches into the embedded results. operation_type isn't tied to kind by
    // a rule here.
    return record_checks<AttestationV3Unchecked>(
        min_length("id", 1), max_length("id", 128), character_class("id", "identifier"), min_length("operation_id", 1),
        max_length("operation_id", 128), character_class("operation_id", "identifier"),
        min_length("logical_operation_key", 1), max_length("logical_operation_key", 256),
        character_class("logical_operation_key", "reference"), min_length("policy_id", 1), max_length("policy_id", 128),
        character_class("policy_id", "reference"), min_length("kid", 1), max_length("kid", 128),
        character_class("kid", "reference"), min_length("sid", 1), max_length("sid", 256),
        character_class("sid", "reference"), required_if("policy_id", "kind", "observation"),
        required_if("kid", "kind", "observation"), required_if("sid", "kind", "observation"),
        required_if("sampling_decision", "kind", "observation"),
        required_if("control_plane_results.determination", "kind", "observation"),
        required_if("review", "kind", "review"), required_if("supersedes", "kind", "review"),
        forbidden_unless("review", "kind", "review"), forbidden_unless("event", "kind", "event"),
        required_if("event", "kind", "event"));
  }
  friend bool operator==(const AttestationV3Unchecked&, const AttestationV3Unchecked&) = default;
};
using AttestationV3 = Checked<AttestationV3Unchecked>;

}  // namespace varnel::schemas
