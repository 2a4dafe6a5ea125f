/*
 * Checks control-plane results and digests them. The hash path runs from `hash_hex` through
 * `hash_value` to one helper per row and per finding, building a JSON tree that is canonicalized
 * and then hashed. `validate` is a separate pass that `hash_hex` does not run, so a caller that
 * needs both calls it first, as the observation envelope's `verify` does. Changing a member name,
 * a number form or the rule for absent members changes the digest, and `cpr_hash` values already
 * signed stop matching.
 */
#include "attestation/v1/control_plane.h"

#include <cmath>
#include <utility>

#include "core/crypto.h"
#include "core/v1.h"
#include "platform/json/number.h"
#include "platform/unicode.h"

namespace varnel::v1 {

VARNEL_RECORD_IMPL(ControlFindingV1)
VARNEL_RECORD_IMPL(ControlRowV1)
VARNEL_RECORD_IMPL(ControlPlaneResultsV1)

namespace {

// Each float is widened exactly, so a score read from 0.7 hashes as 0.699999988079071.
json::Value widened(float f) {
  // JSON has no NaN or infinity, so both become null and hash alike.
  if (!std::isfinite(f)) return json::Value::null();
  return json::Value::number(json::format_ecmascript(static_cast<double>(f)));
}

json::Value finding_hash_value(const ControlFindingV1& f) {
  return json::Value::object({
      {"label", json::Value::string(f.label)},
      {"byte_start", json::Value::unsigned_integer(f.byte_start)},
      {"byte_end", json::Value::unsigned_integer(f.byte_end)},
      {"confidence", widened(f.confidence)},
  });
}

json::Value row_hash_value(const ControlRowV1& r) {
  json::Array findings;
  findings.reserve(r.findings.size());
  for (const ControlFindingV1& f : r.findings) findings.push_back(finding_hash_value(f));
  json::Object members = {
      {"control_id", json::Value::string(r.control_id)},
      {"control_type", json::Value::string(r.control_type)},
      {"stage", json::Value::string(r.stage)},
      {"status", json::Value::string(r.status)},
      {"score", widened(r.score)},
      {"findings", json::Value::array(std::move(findings))},
  };
  // Each test is for presence, not value: a `triggers_review` of false is still written, while an
  // absent one adds no member at all. The two rows therefore hash differently, and writing null
  // for an absent member would change the digest.
  if (r.triggers_review) members.push_back({"triggers_review", json::Value::boolean(*r.triggers_review)});
  if (r.review_threshold) members.push_back({"review_threshold", widened(*r.review_threshold)});
  if (r.review_priority) members.push_back({"review_priority", json::Value::string(*r.review_priority)});
  if (r.error) members.push_back({"error", json::Value::string(*r.error)});
  if (r.raw_score_hash) members.push_back({"raw_score_hash", json::Value::string(*r.raw_score_hash)});
  return json::Value::object(std::move(members));
}

}  // namespace

std::expected<void, Error> ControlPlaneResultsV1::validate() const {
  if (schema_version != "cpr.v1") return std::unexpected(Error("unsupported control_plane_results schema_version"));
  for (const ControlRowV1& r : controls) {
    // Checked in this order, so a row with blank `stage` and `status` reports `stage`. Trimming
    // serves the test only; the hash takes the text untrimmed. With no controls the loop does not
    // run and the results pass.
    const std::pair<const char*, const std::string*> words[] = {
        {"control_id", &r.control_id}, {"control_type", &r.control_type}, {"stage", &r.stage}, {"status", &r.status}};
    for (const auto& [name, text] : words)
      if (unicode::trim(*text).empty()) return std::unexpected(Error(std::string(name) + " must be non-empty"));
    if (r.raw_score_hash) {
      // Only a present hash is checked; an absent one is accepted.
      if (auto ok = validate_hex_64("raw_score_hash", *r.raw_score_hash); !ok) return ok;
    }
  }
  return {};
}

json::Value ControlPlaneResultsV1::hash_value() const {
  json::Array rows;
  rows.reserve(controls.size());
  for (const ControlRowV1& r : controls) rows.push_back(row_hash_value(r));
  return json::Value::object({
      {"schema_version", json::Value::string(schema_version)},
      {"controls", json::Value::array(std::move(rows))},
  });
}

std::expected<std::string, Error> ControlPlaneResultsV1::hash_hex() const {
  auto canonical = crypto::canonical_json(hash_value());
  if (!canonical) return std::unexpected(Error::wrap("canonicalize control_plane_results v1", canonical.error()));
  return crypto::sha256_hex(*canonical);
}

}  // namespace varnel::v1
