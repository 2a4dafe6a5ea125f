#pragma once
// The results of the controls applied to one observed operation, as a v1 observation envelope carries
// them, and their digest (the envelope's cpr_hash). The digest is taken over the typed record written
// again, not over the text it arrived in: scores are 32-bit floats, widened exactly to doubles when
// hashed and written as their shortest 32-bit decimal on the wire.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "attestation/v1/codecs.h"
#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::v1 {

struct ControlFindingV1 {
  std::string label;
  std::uint64_t byte_start = 0;
  std::uint64_t byte_end = 0;
  float confidence = 0;

  VARNEL_RECORD(ControlFindingV1);
  static constexpr auto describe() {
    using T = ControlFindingV1;
    using namespace schemas;
    return record("ControlFindingV1", required<&T::label>("label"),
                  required<&T::byte_start, schemas::codec::strict_integer<std::uint64_t>>("byte_start"),
                  required<&T::byte_end, schemas::codec::strict_integer<std::uint64_t>>("byte_end"),
                  required<&T::confidence, codec::f32>("confidence"));
  }
  friend bool operator==(const ControlFindingV1&, const ControlFindingV1&) = default;
};

struct ControlRowV1 {
  std::string control_id;
  std::string control_type;
  std::string stage;
  std::string status;
  float score = 0;
  std::vector<ControlFindingV1> findings;  // absent means empty; null is refused
  std::optional<bool> triggers_review;
  std::optional<float> review_threshold;
  std::optional<std::string> review_priority;
  std::optional<std::string> error;
  std::optional<std::string> raw_score_hash;

  VARNEL_RECORD(ControlRowV1);
  static constexpr auto describe() {
    using T = ControlRowV1;
    using namespace schemas;
    return record("ControlRowV1", required<&T::control_id>("control_id"), required<&T::control_type>("control_type"),
                  required<&T::stage>("stage"), required<&T::status>("status"),
                  required<&T::score, codec::f32>("score"), defaulted<&T::findings>("findings"),
                  optional<&T::triggers_review>("triggers_review"),
                  optional<&T::review_threshold, codec::f32>("review_threshold"),
                  optional<&T::review_priority>("review_priority"), optional<&T::error>("error"),
                  optional<&T::raw_score_hash>("raw_score_hash"));
  }
  friend bool operator==(const ControlRowV1&, const ControlRowV1&) = default;
};

struct ControlPlaneResultsV1 {
  std::string schema_version;
  std::vector<ControlRowV1> controls;  // in the order given; the order enters the digest

  // Reading: an object, or an array of the members in declaration order; the error is the message
  // text alone. Writing (to_value): the wire form, floats as their shortest 32-bit decimal.
  VARNEL_RECORD(ControlPlaneResultsV1);
  static constexpr auto describe() {
    using T = ControlPlaneResultsV1;
    using namespace schemas;
    return record("ControlPlaneResultsV1", required<&T::schema_version>("schema_version"),
                  required<&T::controls>("controls"));
  }

  // "unsupported control_plane_results schema_version", "{member} must be non-empty" or
  // "raw_score_hash must be 64 lowercase hex characters"; the first fault only, naming no row.
  std::expected<void, Error> validate() const;
  // 64 lowercase hex characters: SHA-256 of the canonical JSON of hash_value().
  std::expected<std::string, Error> hash_hex() const;
  // The form that is hashed: floats widened exactly to doubles, integers as numbers, infinities as null.
  json::Value hash_value() const;

  friend bool operator==(const ControlPlaneResultsV1&, const ControlPlaneResultsV1&) = default;
};

}  // namespace varnel::v1
