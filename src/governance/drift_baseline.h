#pragma once
// A drift baseline validated and named by one digest: the SHA-256 of the canonical JSON of the baseline
// exactly as it was given (not of the record read from it), so that every component that refers to
// the baseline names the same bytes.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "schemas/drift/drift_baseline_v1.h"

namespace varnel::baseline {

// The failure texts; the display text of an error is its message, unchanged.
inline constexpr std::string_view kSchemaValidationFailed = "drift_baseline.v1 schema validation failed: ";
inline constexpr std::string_view kWrongSchemaVersion = "baseline schema_version must be 'drift_baseline.v1', got ";
inline constexpr std::string_view kEmptyIdentity = "baseline metric_id, method, and catalog_version must be non-empty";
inline constexpr std::string_view kNegativeSampleCount = "baseline source.sample_count must be >= 0";
inline constexpr std::string_view kSummaryNotScalar =
    "baseline summary must contain only numeric/count/boolean/null scalar values and nested arrays/maps";
inline constexpr std::string_view kCanonicalizationFailed = "baseline RFC 8785 canonicalization failed: ";

struct BaselineArtifactError {
  std::string message;

  std::string to_string() const { return message; }
  std::vector<std::string> sources() const { return {}; }
  friend bool operator==(const BaselineArtifactError&, const BaselineArtifactError&) = default;
};

struct ValidatedBaseline {
  schemas::DriftBaselineV1 record;
  std::string canonical_json;  // of the value as given
  std::string sha256;          // 64 lowercase hexadecimal characters, no prefix
};

// Reads the record, then checks schema version, names, sample count and summary, then canonicalises.
// The first failure is the answer.
std::expected<ValidatedBaseline, BaselineArtifactError> validate_baseline_artifact(const json::Value& value);

// validate_baseline_artifact's digest alone.
std::expected<std::string, BaselineArtifactError> baseline_sha256(const json::Value& value);

// No string at any depth: null, booleans and numbers pass; arrays and objects pass when every element
// or member value does (member names do not count).
bool is_scalar_summary_value(const json::Value& value);

}  // namespace varnel::baseline
