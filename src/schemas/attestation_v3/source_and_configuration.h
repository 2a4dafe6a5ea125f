/*
 * Defines the two provenance records of an attestation, each as a struct with a member list, a set
 * of rules and a Checked alias. The source mixes required and optional identifiers with a sequence
 * number held as text. The configuration names a revision by id and adds two digests whose form
 * their codec enforces. No rule links one record to the other.
 */
#pragma once
// Where a v3 attestation comes from: its producer (`source`) and the configuration lineage it was
// produced under (`configuration`).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class AttestationV3_SourceOperatedBy : std::uint8_t { Varnel, Customer };
constexpr auto unit_variant_names(AttestationV3_SourceOperatedBy) {
  return std::to_array<std::string_view>({"varnel", "customer"});
}

struct AttestationV3_SourceUnchecked {
  std::string tenant_id;
  // When absent this is an empty optional, which == treats as different from an optional holding
  // an empty string; the checks refuse the latter through the minimum length of 1.
  std::optional<std::string> instance_id;
  std::string epoch_id;
  // Text keeps the full u64 range exact. A JSON number read as a double would not:
  // 9007199254740993 would become 9007199254740992, and two neighbouring sequences would look the
  // same.
  std::string sequence;
  std::optional<std::string> service_id;
  // Optional, so an absent operator stays distinct from Varnel, the enumerator with value 0.
  // Calling value() or dereferencing needs a presence test first.
  std::optional<AttestationV3_SourceOperatedBy> operated_by;

  VARNEL_RECORD(AttestationV3_SourceUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_SourceUnchecked;
    return record("AttestationV3__SourceUnchecked", required<&T::tenant_id>("tenant_id"),
                  optional<&T::instance_id>("instance_id"), required<&T::epoch_id>("epoch_id"),
                  required<&T::sequence, codec::u64_string>("sequence"), optional<&T::service_id>("service_id"),
                  optional<&T::operated_by>("operated_by"));
  }
  // The four identifiers share the limits 1 to 128, whether the member is required or optional.
  // The sequence is left to its codec, and the operator to its enum.
  static constexpr auto checks() {
    return record_checks<AttestationV3_SourceUnchecked>(
        min_length("tenant_id", 1), max_length("tenant_id", 128), character_class("tenant_id", "identifier"),
        min_length("instance_id", 1), max_length("instance_id", 128), character_class("instance_id", "identifier"),
        min_length("epoch_id", 1), max_length("epoch_id", 128), character_class("epoch_id", "identifier"),
        min_length("service_id", 1), max_length("service_id", 128), character_class("service_id", "identifier"));
  }
  friend bool operator==(const AttestationV3_SourceUnchecked&, const AttestationV3_SourceUnchecked&) = default;
};
using AttestationV3_Source = Checked<AttestationV3_SourceUnchecked>;

struct AttestationV3_ConfigurationUnchecked {
  // Has its own character class in the checks, not the identifier class used for the ids of the
  // source record, so the two kinds of id follow different rules.
  std::string revision_id;
  std::string config_revision_sha256;
  std::string activation_bundle_sha256;

  VARNEL_RECORD(AttestationV3_ConfigurationUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_ConfigurationUnchecked;
    return record("AttestationV3__ConfigurationUnchecked", required<&T::revision_id>("revision_id"),
                  required<&T::config_revision_sha256, codec::sha256_hex>("config_revision_sha256"),
                  required<&T::activation_bundle_sha256, codec::sha256_hex>("activation_bundle_sha256"));
  }
  // The lower bound here is 4, not 1: "abc" is too short, while a text of length 4 passes on
  // length and still has to match the character class.
  static constexpr auto checks() {
    return record_checks<AttestationV3_ConfigurationUnchecked>(min_length("revision_id", 4),
                                                               max_length("revision_id", 128),
                                                               character_class("revision_id", "config_revision_id"));
  }
  friend bool operator==(const AttestationV3_ConfigurationUnchecked&,
                         const AttestationV3_ConfigurationUnchecked&) = default;
};
using AttestationV3_Configuration = Checked<AttestationV3_ConfigurationUnchecked>;

}  // namespace varnel::schemas
