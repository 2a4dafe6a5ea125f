#include "report/lineage.h"

#include <algorithm>

#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/config_revision/config_revision_v1.h"
#include "schemas/control_catalog/control_catalog_v1.h"

namespace varnel::receipt_record::report {
namespace {

using Result = std::expected<void, std::string>;

Result fail(std::string_view text) { return std::unexpected(std::string(text)); }

// A member of a JSON string equal to `text`; a missing member or one of another type is not.
bool holds(const json::Value& object, std::string_view name, std::string_view text) {
  const json::Value* v = object.find(name);
  return v != nullptr && v->is_string() && v->as_string() == text;
}

// False, or an error text, is a failure; a false answer is a digest mismatch.
Result self_hash(const schemas::Read<bool>& answer) {
  if (!answer) return std::unexpected(answer.error());
  if (!*answer) return fail(kDigestMismatch);
  return {};
}

}  // namespace

Result verify_lineage(const json::Value& signed_artifact, const json::Value& lineage) {
  // The inputs, for presence only: their form is judged when they are read below.
  if (!lineage.is_object() || !lineage.find("revision") || !lineage.find("bundle") || !lineage.find("catalog") ||
      !signed_artifact.is_object()) {
    return fail(kMissingLineageInput);
  }
  const json::Value* configuration = &signed_artifact;
  if (holds(signed_artifact, "schema_version", "3.0.0")) {
    configuration = signed_artifact.find("configuration");
    if (configuration == nullptr || !configuration->is_object()) return fail(kMissingLineageInput);
  }
  if (!configuration->find("config_revision_sha256")) return fail(kMissingLineageInput);

  // The three records, read and validated from copies; their own messages are not passed on.
  auto revision = schemas::ConfigRevisionV1::read_from_value(*lineage.find("revision"));
  if (!revision) return fail(kInvalidRevision);
  auto bundle = schemas::ActivationBundleV1::read_from_value(*lineage.find("bundle"));
  if (!bundle) return fail(kInvalidBundle);
  auto catalog = schemas::ControlCatalogV1::read_from_value(*lineage.find("catalog"));
  if (!catalog) return fail(kInvalidCatalog);

  // Each record's own digest, recomputed.
  if (Result r = self_hash(schemas::configrevisionv1_verify_self_hash(*revision)); !r) return r;
  if (Result r = self_hash(schemas::activationbundlev1_verify_self_hash(*bundle)); !r) return r;
  if (Result r = self_hash(schemas::controlcatalogv1_verify_self_hash(*catalog)); !r) return r;

  const schemas::ConfigRevisionV1Unchecked& rev = **revision;
  const auto& candidate = *bundle->candidate;
  const auto& candidate_configuration = *candidate.configuration;

  // The attestation names the revision and the bundle, and the bundle's candidate the same revision.
  if (!holds(*configuration, "revision_id", rev.revision_id) ||
      !holds(*configuration, "config_revision_sha256", rev.config_revision_sha256) ||
      !holds(*configuration, "activation_bundle_sha256", bundle->activation_bundle_sha256) ||
      candidate_configuration.config_revision_sha256 != rev.config_revision_sha256 ||
      candidate_configuration.revision_id != rev.revision_id) {
    return fail(kActivationMismatch);
  }

  // The candidate was made for the revision's target, charter and control catalog.
  const auto& target = *candidate.target;
  const auto& charter = *candidate.charter;
  if (target.organization_id != rev.target.organization_id || target.system_id != rev.target.system_id ||
      target.environment_id != rev.target.environment_id || charter.version_id != rev.charter_version_id ||
      charter.charter_version_sha256 != rev.charter_version_sha256 ||
      candidate.catalogs.control_sha256 != rev.control_catalog_sha256) {
    return fail(kCandidateMismatch);
  }

  // The catalog is the one the revision pins, by the checked catalog's digest (in either written form).
  if ((*catalog)->catalog_sha256 != rev.control_catalog_sha256) return fail(kCatalogPinMismatch);

  // Every reported control exists in the catalog, under the same title where one is given.
  const json::Value* results = signed_artifact.find("control_plane_results");
  const json::Value* controls = results != nullptr ? results->find("controls") : nullptr;
  if (controls == nullptr || !controls->is_array()) return {};
  const auto& catalog_controls = (*catalog)->controls;
  for (const json::Value& result : controls->as_array()) {
    const json::Value* id = result.find("control_id");
    if (id == nullptr || !id->is_string()) return fail(kMissingControlId);
    const auto control =
        std::ranges::find_if(catalog_controls, [&](const auto& c) { return c->control_id == id->as_string(); });
    if (control == catalog_controls.end()) return fail(kUnknownControl);
    const json::Value* title = result.find("title");
    if (title != nullptr && !(title->is_string() && title->as_string() == (*control)->title))
      return fail(kTitleDiffers);
  }
  return {};
}

}  // namespace varnel::receipt_record::report
