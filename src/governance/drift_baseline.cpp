/*
 * Checks a drift baseline given as JSON and derives its digest. The value is read into a typed
 * record for the field checks, while the canonical text and its SHA-256 come from the value
 * itself. The digest-only call runs the same path, so it fails on exactly the same input.
 */
#include "governance/drift_baseline.h"

#include <algorithm>
#include <utility>

#include "core/crypto.h"
#include "governance/canonical.h"
#include "platform/unicode.h"

namespace varnel::baseline {
namespace {

std::unexpected<BaselineArtifactError> fail(std::string message) {
  return std::unexpected(BaselineArtifactError{std::move(message)});
}

}  // namespace

bool is_scalar_summary_value(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::String: return false;
    // An empty array or object passes, because all_of holds over nothing; [1, [null, "x"]] fails
    // on the nested string.
    case json::Kind::Array: return std::ranges::all_of(value.as_array(), is_scalar_summary_value);
    case json::Kind::Object:
      return std::ranges::all_of(value.as_object(),
                                 [](const json::Member& m) { return is_scalar_summary_value(m.value); });
    default: return true;
  }
}

std::expected<ValidatedBaseline, BaselineArtifactError> validate_baseline_artifact(const json::Value& value) {
  auto record = schemas::DriftBaselineV1::read_from_value(value);
  if (!record) return fail(std::string(kSchemaValidationFailed) + record.error());
  if (record->schema_version != schemas::DriftBaselineV1::kSchemaVersion)
    return fail(std::string(kWrongSchemaVersion) + unicode::quoted(record->schema_version));
  if (record->metric_id.empty() || record->method.empty() || record->catalog_version.empty())
    return fail(std::string(kEmptyIdentity));
  if (record->source.sample_count < 0) return fail(std::string(kNegativeSampleCount));
  if (!is_scalar_summary_value(record->summary)) return fail(std::string(kSummaryNotScalar));

  // Canonical JSON sorts member names, so {"b":1,"a":2} and {"a":2,"b":1} give the same text and
  // digest.
  auto text = canonical::canonicalize(value);
  if (!text) return fail(std::string(kCanonicalizationFailed) + text.error().to_string());
  std::string digest = crypto::sha256_hex(*text);
  // The digest must be taken before this line moves the text away.
  return ValidatedBaseline{std::move(*record), std::move(*text), std::move(digest)};
}

std::expected<std::string, BaselineArtifactError> baseline_sha256(const json::Value& value) {
  auto validated = validate_baseline_artifact(value);
  if (!validated) return std::unexpected(std::move(validated.error()));
  return std::move(validated->sha256);
}

}  // namespace varnel::baseline
