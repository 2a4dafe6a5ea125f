#pragma once
// Two parts of an activation candidate: the capability snapshot it refers to (`capability_snapshot`, with
// the snapshot's coordinate when there is one) and the capability status (`capability_status`: a statement
// digest, its coordinate and expiry, present together or absent together). Carried, checked for form,
// written and hashed; nothing compares them with other records.

#include <optional>
#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// Where a capability snapshot stands: the issuer's epoch and the snapshot's sequence number.
struct ActivationCandidateV1_ActivationCandidateCapabilityCoordinate {
  std::string issuer_epoch;  // canonical decimal u64 texts
  std::string snapshot_sequence;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCapabilityCoordinate);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCapabilityCoordinate;
    return record("ActivationCandidateV1__ActivationCandidateCapabilityCoordinate",
                  required<&T::issuer_epoch, codec::u64_string>("issuer_epoch"),
                  required<&T::snapshot_sequence, codec::u64_string>("snapshot_sequence"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCapabilityCoordinate&,
                         const ActivationCandidateV1_ActivationCandidateCapabilityCoordinate&) = default;
};

struct ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked {
  std::string snapshot_id;
  std::string snapshot_sha256;
  std::optional<ActivationCandidateV1_ActivationCandidateCapabilityCoordinate> coordinate;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked;
    return record("ActivationCandidateV1__ActivationCandidateCapabilitySnapshotUnchecked",
                  required<&T::snapshot_id>("snapshot_id"),
                  required<&T::snapshot_sha256, codec::sha256_hex>("snapshot_sha256"),
                  required_nullable<&T::coordinate>("coordinate"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked>(
        min_length("snapshot_id", 3), max_length("snapshot_id", 128), character_class("snapshot_id", "identifier"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateCapabilitySnapshot =
    Checked<ActivationCandidateV1_ActivationCandidateCapabilitySnapshotUnchecked>;

// Where a capability status statement stands: the issuer's epoch and the status epoch. A type of its own,
// with its own name in messages, although other families have a coordinate of the same two members.
struct ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate {
  std::string issuer_epoch;  // canonical decimal u64 texts
  std::string status_epoch;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate;
    return record("ActivationCandidateV1__ActivationCandidateCapabilityStatusCoordinate",
                  required<&T::issuer_epoch, codec::u64_string>("issuer_epoch"),
                  required<&T::status_epoch, codec::u64_string>("status_epoch"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate&,
                         const ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate&) = default;
};

struct ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked {
  std::string trust_domain_id;
  std::string issuer_manifest_sha256;
  std::optional<std::string> recovery_authorization_sha256;
  std::optional<std::string> statement_sha256;
  std::optional<ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate> coordinate;
  std::optional<std::string> valid_until;  // never compared with a clock
  std::string knowledge;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked;
    using codec::sha256_hex;
    return record("ActivationCandidateV1__ActivationCandidateCapabilityStatusUnchecked",
                  required<&T::trust_domain_id>("trust_domain_id"),
                  required<&T::issuer_manifest_sha256, sha256_hex>("issuer_manifest_sha256"),
                  required_nullable<&T::recovery_authorization_sha256, sha256_hex>("recovery_authorization_sha256"),
                  required_nullable<&T::statement_sha256, sha256_hex>("statement_sha256"),
                  required_nullable<&T::coordinate>("coordinate"),
                  required_nullable<&T::valid_until, codec::ts_iso_micros>("valid_until"),
                  required<&T::knowledge, codec::pinned<"live">>("knowledge"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked>(
        min_length("trust_domain_id", 1), max_length("trust_domain_id", 128),
        character_class("trust_domain_id", "identifier"),
        same_nullness("statement_sha256", "coordinate", "valid_until"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked&,
                         const ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked&) = default;
};
using ActivationCandidateV1_ActivationCandidateCapabilityStatus =
    Checked<ActivationCandidateV1_ActivationCandidateCapabilityStatusUnchecked>;

}  // namespace varnel::schemas
