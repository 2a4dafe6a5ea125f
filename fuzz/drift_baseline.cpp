// Drift baselines, as `drift-baseline-canonicalize` meets them: the bytes through the general JSON
// reader, then validated. For every input:
//   - a baseline's digest is the SHA-256 of its canonical text, which is the canonical JSON of the value
//     as given, and baseline_sha256 gives that digest (or the same refusal);
//   - canonicalising twice changes nothing: the canonical text reads back, is a valid baseline whose
//     canonical text and digest are the same, and reads to the same record.

#include <string>

#include "core/crypto.h"
#include "fuzz_support.h"
#include "governance/canonical.h"
#include "governance/drift_baseline.h"
#include "platform/json/reader.h"

using namespace varnel;

namespace {

// A record's written form in canonical JSON: records read from differently written texts compare so.
std::string canonical_record_text(const schemas::DriftBaselineV1& record) {
  auto form = schemas::DriftBaselineV1::to_value(record);
  fuzz::require(form.has_value(), "a baseline read is written");
  auto text = canonical::canonicalize(*form);
  fuzz::require(text.has_value(), "a written baseline has a canonical text");
  return std::move(*text);
}

}  // namespace

VARNEL_FUZZ_ENTRY(drift_baseline) {
  auto value = json::parse(fuzz::text_of(data, size));
  if (!value) return 0;
  auto validated = baseline::validate_baseline_artifact(*value);
  auto digest = baseline::baseline_sha256(*value);
  if (!validated) {
    fuzz::require(!digest && digest.error() == validated.error(), "the digest is refused as the baseline is");
    return 0;
  }
  fuzz::require(digest.has_value() && *digest == validated->sha256, "baseline_sha256 is the validated digest");
  fuzz::require(validated->sha256 == crypto::sha256_hex(validated->canonical_json),
                "the digest is the SHA-256 of the canonical text");
  auto canonical = canonical::canonicalize(*value);
  fuzz::require(canonical.has_value() && *canonical == validated->canonical_json,
                "the canonical text is the canonical JSON of the value as given");

  auto reread = json::parse(validated->canonical_json);
  fuzz::require(reread.has_value(), "the canonical text reads back");
  auto again = baseline::validate_baseline_artifact(*reread);
  fuzz::require(again.has_value(), "the canonical text is a valid baseline");
  fuzz::require(again->canonical_json == validated->canonical_json && again->sha256 == validated->sha256,
                "canonicalising twice changes nothing");
  fuzz::require(canonical_record_text(again->record) == canonical_record_text(validated->record),
                "the canonical text reads to the same record");
  return 0;
}
