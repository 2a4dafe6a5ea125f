#pragma once
// A configuration lineage whose links hold: the config revision, activation bundle and control catalog
// fixtures, with the revision pinning the catalog, the bundle's candidate naming the revision, and every
// self-hash made again; the attestation configuration part that names them, and the signed attestation
// that reports the catalog's controls under it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "attestation/v3_fixtures.h"
#include "core/crypto.h"
#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/config_revision/config_revision_v1.h"
#include "schemas/control_catalog/control_catalog_v1.h"
#include "schemas/record_fixtures.h"
#include "schemas/record_forms.h"

namespace varnel::report_test {

using schemas::test::edited;
using schemas::test::record_fixture;
using schemas::test::removed;

// The document with its self-hash member set to the digest of the record it reads to.
template <class R>
json::Value rehashed(json::Value document, const schemas::SelfHashConvention& convention) {
  auto record = R::read_from_value(document);
  EXPECT_TRUE(record.has_value()) << (record ? "" : record.error());
  if (!record) return document;
  auto digest = schemas::compute_self_hash(*R::to_value(*record), convention);
  EXPECT_TRUE(digest.has_value());
  document.set(convention.hash_member, json::Value::string(*digest));
  return document;
}

inline json::Value rehashed_revision(json::Value revision) {
  return rehashed<schemas::ConfigRevisionV1>(std::move(revision), schemas::kConfigRevisionV1SelfHash);
}
inline json::Value rehashed_bundle(json::Value bundle) {
  return rehashed<schemas::ActivationBundleV1>(std::move(bundle), schemas::kActivationBundleV1SelfHash);
}
inline json::Value rehashed_catalog(json::Value catalog) {
  return rehashed<schemas::ControlCatalogV1>(std::move(catalog), schemas::kControlCatalogV1SelfHash);
}

inline std::string text_at(const json::Value& v, std::string_view name) { return v.find(name)->as_string(); }

struct LinkedLineage {
  json::Value revision;
  json::Value bundle;
  json::Value catalog;

  // The context's lineage input.
  json::Value value() const {
    return json::Value::object({{"revision", revision}, {"bundle", bundle}, {"catalog", catalog}});
  }
  // The attestation's `configuration` part that names this lineage.
  json::Value configuration() const {
    return json::Value::object({
        {"revision_id", *revision.find("revision_id")},
        {"config_revision_sha256", *revision.find("config_revision_sha256")},
        {"activation_bundle_sha256", *bundle.find("activation_bundle_sha256")},
    });
  }

  // The revision and the candidate pin `catalog` (made again from its own digest); the revision's and
  // the bundle's digests follow.
  static LinkedLineage from(json::Value catalog, json::Value revision = record_fixture("ConfigRevisionV1"),
                            json::Value bundle = record_fixture("ActivationBundleV1")) {
    catalog = rehashed_catalog(std::move(catalog));
    const json::Value pin = *catalog.find("catalog_sha256");
    revision = rehashed_revision(edited(std::move(revision), {{"control_catalog_sha256", pin}}));
    bundle = rehashed_bundle(
        edited(std::move(bundle),
               {{"candidate.catalogs.control_sha256", pin},
                {"candidate.configuration.revision_id", *revision.find("revision_id")},
                {"candidate.configuration.config_revision_sha256", *revision.find("config_revision_sha256")}}));
    return {std::move(revision), std::move(bundle), std::move(catalog)};
  }
};

// The fixtures linked (made once; callers copy).
inline const LinkedLineage& linked_lineage() {
  static const LinkedLineage lineage = LinkedLineage::from(record_fixture("ControlCatalogV1"));
  return lineage;
}

// The attestation fixture re-signed to name the linked lineage, its control results renamed to the
// catalog's controls (one per stage, as the results require).
inline json::Value lineage_attestation(const LinkedLineage& lineage) {
  json::Value attestation = record_fixture("AttestationV3");
  attestation.set("configuration", lineage.configuration());
  const std::pair<const char*, const char*> names[] = {{"input.clinical_relevance", "Clinical relevance"},
                                                       {"output.citation_requirement", "Citation requirement"},
                                                       {"output.citation_requirement", "Citation requirement"},
                                                       {"input.clinical_relevance", "Clinical relevance"}};
  auto& controls = attestation.find("control_plane_results")->find("controls")->as_array();
  EXPECT_EQ(controls.size(), std::size(names));
  for (std::size_t i = 0; i < controls.size() && i < std::size(names); ++i) {
    controls[i].set("control_id", json::Value::string(names[i].first));
    controls[i].set("title", json::Value::string(names[i].second));
  }
  return v3_test::sealed(std::move(attestation));
}

// The array form of a record's document.
template <class R>
json::Value in_array_form(const json::Value& document) {
  auto record = R::read_from_value(document);
  EXPECT_TRUE(record.has_value());
  return schemas::test::array_form(*record, *R::to_value(*record));
}

}  // namespace varnel::report_test
