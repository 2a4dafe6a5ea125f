#pragma once
// The legacy attestation (schema versions "2.x"): the record the runtime signs for one governed
// operation, its four embedded parts, and the operations on it: signable bytes, signing, the
// self-contained verification and the attestation hash a witness countersigns.
//
// Reading normalises: decimal members lose their "+", leading zeros and JSON-integer form, null
// optional members and a missing `tags` disappear. Signing, verification and hashing all work on the
// written form, so inputs that differ only in those ways sign and hash alike.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "attestation/sampling.h"
#include "attestation/v1/codecs.h"
#include "core/crypto.h"
#include "platform/error.h"
#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::attestation_v2 {

// Messages of verification and hashing. Verdicts are chosen from their words.
inline constexpr std::string_view kCanonicalizeAttestation = "canonicalize attestation";
inline constexpr std::string_view kCanonicalizeSignedAttestation = "canonicalize signed attestation";
inline constexpr std::string_view kCanonicalizeValue = "canonicalize value";
inline constexpr std::string_view kUnsigned = "attestation is unsigned";
inline constexpr std::string_view kMalformedPublicKey = "malformed attestation public_key";
inline constexpr std::string_view kMalformedPublicKeyBytes = "malformed attestation public key bytes";
inline constexpr std::string_view kMalformedSignature = "malformed attestation signature";
inline constexpr std::string_view kInvalidSignature = "invalid attestation signature";
inline constexpr std::string_view kRecomputeCprHash = "recompute cpr_hash";
// "unsupported attestation schema_version {}", "cpr_hash mismatch: signed {}, recomputed {}",
// "network_attestation schema {} != expected {}" and the lineage message are built in attestation_v2.cpp.

inline constexpr std::string_view kNetattRefSchema = "varnel.netatt-ref.v1";
// The version the command layer signs at.
inline constexpr std::string_view kSigningSchemaVersion = "2.3.0";

// The sampling decision taken for the operation; the same record `sample` prints.
using SamplingDecisionRecord = sampling::SamplingDecisionRecord;

// Reads a sampling decision: an object of `level`, `sample_value` (decimal u64), `prf_tag`, or the
// three as an array ("struct SamplingDecisionRecord"). Null is refused.
schemas::Read<SamplingDecisionRecord> read_sampling_decision(json::Value value,
                                                             schemas::Source source = schemas::Source::Direct);

namespace codec {

// The sampling decision as an attestation member.
struct sampling_decision {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source src) {
    static_assert(std::is_same_v<M, SamplingDecisionRecord>);
    return read_sampling_decision(std::move(v), src);
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return m.to_value();
  }
};

// The tag object: any JSON object, held sorted by member name in byte order ("a map").
struct tag_object {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source src) {
    static_assert(std::is_same_v<M, std::map<std::string, json::Value>>);
    return read_tags(std::move(v), src);
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return write_tags(m);
  }
  static schemas::Read<std::map<std::string, json::Value>> read_tags(json::Value v, schemas::Source src);
  static json::Value write_tags(const std::map<std::string, json::Value>& tags);
};

}  // namespace codec

// Reference to a network attestation; its heartbeat epoch is compared with a witness receipt's.
struct NetattRef {
  std::string schema;  // only "varnel.netatt-ref.v1" verifies; any text reads
  std::string network_state_hash;
  std::string posture;
  std::uint64_t heartbeat_epoch = 0;

  VARNEL_RECORD(NetattRef);
  static constexpr auto describe() {
    using T = NetattRef;
    using namespace schemas;
    return record("NetattRef", required<&T::schema>("schema"), required<&T::network_state_hash>("network_state_hash"),
                  required<&T::posture>("posture"),
                  required<&T::heartbeat_epoch, v1::codec::decimal_u64>("heartbeat_epoch"));
  }
  // Null is absent.
  static schemas::Read<std::optional<NetattRef>> read_optional(json::Value value);
};

struct Review {
  double sample_probability = 0;
  std::vector<std::string> judge_ids;
  double conformity_score = 0;
  std::string recommendation;
  std::string rationale;

  VARNEL_RECORD(Review);
  static constexpr auto describe() {
    using T = Review;
    using namespace schemas;
    return record("Review", required<&T::sample_probability>("sample_probability"),
                  required<&T::judge_ids>("judge_ids"), required<&T::conformity_score>("conformity_score"),
                  required<&T::recommendation>("recommendation"), required<&T::rationale>("rationale"));
  }
  static schemas::Read<std::optional<Review>> read_optional(json::Value value);
};

struct Evidence {
  double sample_probability = 0;
  json::Value data;  // any JSON value, null included, held as read

  VARNEL_RECORD(Evidence);
  static constexpr auto describe() {
    using T = Evidence;
    using namespace schemas;
    return record("Evidence", required<&T::sample_probability>("sample_probability"), required<&T::data>("data"));
  }
  static schemas::Read<std::optional<Evidence>> read_optional(json::Value value);
};

using Tags = std::map<std::string, json::Value>;

struct Attestation {
  std::string schema_version;
  std::string id;
  std::string operation_id;
  std::uint64_t operation_sequence = 0;
  std::string service_id;
  std::string operation_type;
  u128 timestamp_ns = 0;
  std::string evidence_hash;
  std::string cpr_hash;  // lowercase hex SHA-256 of the canonical control_plane_results
  std::optional<std::string> supersedes;
  json::Value control_plane_results;
  std::optional<Evidence> evidence;
  std::optional<Review> review;
  SamplingDecisionRecord sampling_decision;
  Tags tags;
  std::optional<NetattRef> network_attestation;
  std::optional<std::string> epoch_id;
  std::optional<std::string> logical_operation_key;
  std::optional<std::string> charter_hash;
  std::optional<std::string> epoch;
  std::optional<std::string> canary_cohort;
  std::optional<std::string> enclave_id;
  std::optional<std::string> verdict;
  std::optional<std::string> clock_source;
  std::optional<std::string> snapshot_hash;
  std::optional<std::string> judge_snapshot_hash;
  // Charter enforcement lineage: all three or none.
  std::optional<std::string> revision_id;
  std::optional<std::string> config_revision_sha256;
  std::optional<std::string> activation_bundle_sha256;
  std::string public_key;                // standard padded base64 of the signer's 32-byte key
  std::optional<std::string> signature;  // standard padded base64 of 64 bytes; absent when unsigned

  // An object, or an array of exactly 31 elements in declared order (null for an absent member); the
  // error is the reading message alone.
  static schemas::Read<Attestation> read_from_value(json::Value value,
                                                    schemas::Source source = schemas::Source::Direct);
  // Declared order; absent optional members left out, `tags` always written, integers as decimal
  // strings.
  static schemas::Written to_value(const Attestation& a);

  static constexpr auto describe() {
    using T = Attestation;
    using namespace schemas;
    using v1::codec::decimal_u128;
    using v1::codec::decimal_u64;
    return record(
        "Attestation", required<&T::schema_version>("schema_version"), required<&T::id>("id"),
        required<&T::operation_id>("operation_id"), required<&T::operation_sequence, decimal_u64>("operation_sequence"),
        required<&T::service_id>("service_id"), required<&T::operation_type>("operation_type"),
        required<&T::timestamp_ns, decimal_u128>("timestamp_ns"), required<&T::evidence_hash>("evidence_hash"),
        required<&T::cpr_hash>("cpr_hash"), optional<&T::supersedes>("supersedes"),
        required<&T::control_plane_results>("control_plane_results"), optional<&T::evidence>("evidence"),
        optional<&T::review>("review"), required<&T::sampling_decision, codec::sampling_decision>("sampling_decision"),
        defaulted<&T::tags, codec::tag_object>("tags"), optional<&T::network_attestation>("network_attestation"),
        optional<&T::epoch_id>("epoch_id"), optional<&T::logical_operation_key>("logical_operation_key"),
        optional<&T::charter_hash>("charter_hash"), optional<&T::epoch>("epoch"),
        optional<&T::canary_cohort>("canary_cohort"), optional<&T::enclave_id>("enclave_id"),
        optional<&T::verdict>("verdict"), optional<&T::clock_source>("clock_source"),
        optional<&T::snapshot_hash>("snapshot_hash"), optional<&T::judge_snapshot_hash>("judge_snapshot_hash"),
        optional<&T::revision_id>("revision_id"), optional<&T::config_revision_sha256>("config_revision_sha256"),
        optional<&T::activation_bundle_sha256>("activation_bundle_sha256"), required<&T::public_key>("public_key"),
        optional<&T::signature>("signature"));
  }

  // The canonical JSON of the written form without `signature`; no domain string.
  std::expected<std::string, Error> signable_bytes() const;
  // Sets `schema_version`, `public_key` (the key's), drops `signature`, then signs the signable bytes.
  // A failure leaves the new version and key and no signature.
  std::expected<void, Error> sign_at_schema_version(const crypto::SigningKey& key, std::string_view schema_version);
  // Version, signature under its own `public_key`, `cpr_hash`, network-attestation schema, lineage.
  // Whether the key is trusted is the caller's question.
  std::expected<void, Error> verify() const;
  // Lowercase hex SHA-256 of the canonical written form, `signature` included.
  std::expected<std::string, Error> attestation_hash() const;
};

// Lowercase hex SHA-256 of the canonical JSON of any value.
std::expected<std::string, Error> canonical_hash_hex(const json::Value& value);

}  // namespace varnel::attestation_v2
