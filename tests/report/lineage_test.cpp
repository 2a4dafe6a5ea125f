// The lineage check: inputs, the three records, their self-hashes, and the links in order.

#include "report/lineage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/json/reader.h"
#include "report/lineage_fixture.h"
#include "test_support.h"

namespace varnel::receipt_record::report {
namespace {

using namespace report_test;

using test_support::J;
using test_support::message_of;

// A signed v3 attestation as the check reads it: its configuration part and its control results.
json::Value attestation(const LinkedLineage& lineage, json::Value controls) {
  // The object holds three members and no signature or self-hash, so a case can edit it freely
  // without signing again. Version 3.0.0 goes with a nested configuration member; the last test in
  // this file shows the 2.0.0 shape, where those members sit at the top level.
  return json::Value::object({
      {"schema_version", json::Value::string("3.0.0")},
      {"configuration", lineage.configuration()},
      {"control_plane_results", json::Value::object({{"controls", std::move(controls)}})},
  });
}

// The second result carries no title, and the unedited case still expects "<ok>", so an absent
// title is accepted while a null one gives kTitleDiffers. Case paths address these results by
// index: controls.0 is the citation requirement, controls.1 the clinical relevance entry.
const json::Value kControls = J(R"([{"control_id":"output.citation_requirement","title":"Citation requirement"},
                                    {"control_id":"input.clinical_relevance"}])");

struct LineageCase {
  std::string name;
  // The edit changes its arguments in place, but verify_lineage is given just artifact and input.
  // An edit that changes the lineage must therefore write lineage.value() back to input, or the
  // change has no effect on the result.
  std::function<void(LinkedLineage& lineage, json::Value& artifact, json::Value& input)> edit;
  std::string_view expected;
};

// Edits of the lineage records that keep each record's own digest right.
auto revision_edit(std::initializer_list<schemas::test::Edit> edits) {
  // The edit and the new digest are made here, while the initializer list is still alive, and the
  // lambda keeps the finished record. A fresh digest gets the revision past step 5.
  json::Value revision = rehashed_revision(edited(linked_lineage().revision, edits));
  // The artifact is left alone, so it and the bundle's candidate go on naming the old revision
  // digest. That is why the case that changes target.system_id stops at step 6 with
  // kActivationMismatch and does not reach the target comparison of step 7.
  return [revision](LinkedLineage& l, json::Value&, json::Value& input) {
    l.revision = revision;
    input = l.value();
  };
}
auto bundle_edit(std::initializer_list<schemas::test::Edit> edits) {
  // Making the digest again keeps the edited bundle from stopping at kDigestMismatch before the
  // link under test is compared.
  json::Value bundle = rehashed_bundle(edited(linked_lineage().bundle, edits));
  return [bundle](LinkedLineage& l, json::Value& artifact, json::Value& input) {
    l.bundle = bundle;
    // The bundle's digest has changed, so the artifact must name the new one; otherwise the step 7
    // cases would end early at kActivationMismatch. The assignment to l.bundle has to come first,
    // because both configuration() and value() read it.
    artifact.set("configuration", l.configuration());
    input = l.value();
  };
}
auto artifact_edit(std::initializer_list<schemas::test::Edit> edits) {
  // The edits are copied into a vector because the array behind an initializer list is gone by the
  // time the loop below runs the lambda.
  std::vector<schemas::test::Edit> list(edits);
  return [list](LinkedLineage&, json::Value& artifact, json::Value&) {
    // Edits apply one at a time, each to the result of the one before, so a later path may depend
    // on an earlier edit.
    for (const auto& e : list) artifact = edited(artifact, {e});
  };
}
auto input_is(json::Value v) {
  return [v](LinkedLineage&, json::Value&, json::Value& input) { input = v; };
}
auto member_is(std::string_view name, std::optional<json::Value> v) {
  // The path is dotted and starts at the input's own members, and no digest is made again. A
  // changed member thus leaves its record with a stale self-hash, which the step 5 cases rely on.
  // The name is held as a view, so callers pass literals.
  return [name, v](LinkedLineage&, json::Value&, json::Value& input) { input = edited(input, {{name, v}}); };
}

TEST(Lineage, EveryStepInOrder) {
  // A case's expected message shows where the check stopped. A bundle with a bad readiness.phase
  // also has a stale digest, yet kInvalidBundle is expected, so reading the records comes before
  // hashing them. Likewise a configuration lacking config_revision_sha256 counts as absent input,
  // while one lacking revision_id gets as far as kActivationMismatch.
  const LineageCase cases[] = {
      {"links hold", [](auto&, auto&, auto&) {}, "<ok>"},
      {"a fourth member is ignored", member_is("extra", J("1")), "<ok>"},
      // 1. inputs
      {"lineage a string", input_is(J(R"("x")")), kMissingLineageInput},
      {"lineage empty", input_is(J("{}")), kMissingLineageInput},
      {"no catalog", member_is("catalog", removed), kMissingLineageInput},
      {"artifact not an object", [](auto&, json::Value& a, auto&) { a = J("[]"); }, kMissingLineageInput},
      {"no configuration", artifact_edit({{"configuration", removed}}), kMissingLineageInput},
      {"configuration not an object", artifact_edit({{"configuration", J("[]")}}), kMissingLineageInput},
      {"configuration without its revision digest", artifact_edit({{"configuration.config_revision_sha256", removed}}),
       kMissingLineageInput},
      // 2-4. the records
      {"revision null", member_is("revision", J("null")), kInvalidRevision},
      {"revision invalid", member_is("revision.revision_id", J(R"("")")), kInvalidRevision},
      {"bundle with an unknown member", member_is("bundle.extra", J("1")), kInvalidBundle},
      {"bundle without its signature set", member_is("bundle.activation_signature_set", removed), kInvalidBundle},
      {"bundle readiness invalid", member_is("bundle.readiness.phase", J(R"("other")")), kInvalidBundle},
      {"bundle a number", member_is("bundle", J("5")), kInvalidBundle},
      {"catalog a number", member_is("catalog", J("5")), kInvalidCatalog},
      {"catalog without controls", member_is("catalog.controls", removed), kInvalidCatalog},
      // 5. self-hashes, in order
      {"revision digest wrong", member_is("revision.config_revision_sha256", J(R"(")" + std::string(64, 'a') + R"(")")),
       kDigestMismatch},
      {"bundle digest wrong", member_is("bundle.activation_bundle_sha256", J(R"(")" + std::string(64, 'a') + R"(")")),
       kDigestMismatch},
      {"catalog digest wrong", member_is("catalog.catalog_sha256", J(R"(")" + std::string(64, 'a') + R"(")")),
       kDigestMismatch},
      // 6. attestation to activation
      {"configuration without revision id", artifact_edit({{"configuration.revision_id", removed}}), kActivationMismatch},
      {"revision id a number", artifact_edit({{"configuration.revision_id", J("1")}}), kActivationMismatch},
      {"another revision digest", artifact_edit({{"configuration.config_revision_sha256", J(R"("x")")}}),
       kActivationMismatch},
      {"another bundle", artifact_edit({{"configuration.activation_bundle_sha256", J(R"("x")")}}), kActivationMismatch},
      {"candidate names another revision digest",
       bundle_edit({{"candidate.configuration.config_revision_sha256", J(R"(")" + std::string(64, 'b') + R"(")")}}),
       kActivationMismatch},
      {"candidate names another revision id", bundle_edit({{"candidate.configuration.revision_id", J(R"("cr_other.1")")}}),
       kActivationMismatch},
      // 7. candidate to revision
      {"another organization", bundle_edit({{"candidate.target.organization_id", J(R"("org-other")")}}),
       kCandidateMismatch},
      {"another system", bundle_edit({{"candidate.target.system_id", J(R"("other-system")")}}), kCandidateMismatch},
      {"revision of another system", revision_edit({{"target.system_id", J(R"("other-system")")}}),
       kActivationMismatch},
      {"another environment", bundle_edit({{"candidate.target.environment_id", J(R"("dev")")}}), kCandidateMismatch},
      {"another charter", bundle_edit({{"candidate.charter.version_id", J(R"("charter-2099.01")")}}),
       kCandidateMismatch},
      {"another charter digest",
       bundle_edit({{"candidate.charter.charter_version_sha256", J(R"(")" + std::string(64, 'c') + R"(")")}}),
       kCandidateMismatch},
      {"candidate pins another catalog",
       bundle_edit({{"candidate.catalogs.control_sha256", J(R"(")" + std::string(64, 'd') + R"(")")}}),
       kCandidateMismatch},
      // 8. the catalog pin
      {"another valid catalog",
       [](LinkedLineage& l, json::Value&, json::Value& input) {
         // The new version changes the catalog's digest, which is made again so that step 5
         // passes. The revision and the candidate still agree on the old digest, so step 7 passes
         // too and only the pin against the supplied catalog fails. The artifact needs no update,
         // since its configuration holds no catalog digest.
         l.catalog = rehashed_catalog(edited(l.catalog, {{"catalog_version", J(R"("9.9.9")")}}));
         input = l.value();
       },
       kCatalogPinMismatch},
      // 9. controls
      {"no control results", artifact_edit({{"control_plane_results", removed}}), "<ok>"},
      {"controls not a list", artifact_edit({{"control_plane_results.controls", J("{}")}}), "<ok>"},
      {"no controls", artifact_edit({{"control_plane_results.controls", J("[]")}}), "<ok>"},
      {"title null", artifact_edit({{"control_plane_results.controls.1.title", J("null")}}), kTitleDiffers},
      {"another title", artifact_edit({{"control_plane_results.controls.0.title", J(R"("Citations")")}}), kTitleDiffers},
      {"id a number", artifact_edit({{"control_plane_results.controls.1.control_id", J("1")}}), kMissingControlId},
      {"result not an object", artifact_edit({{"control_plane_results.controls.0", J(R"("x")")}}), kMissingControlId},
      {"unknown id", artifact_edit({{"control_plane_results.controls.1.control_id", J(R"("pii.detect")")}}),
       kUnknownControl},
      {"first fault decides",
       artifact_edit({{"control_plane_results.controls.0.control_id", J(R"("pii.detect")")},
                      {"control_plane_results.controls.1.title", J("null")}}),
       kUnknownControl},
  };
  for (const LineageCase& c : cases) {
    // A copy per case keeps one case's edits out of the shared static lineage and out of the next
    // case.
    LinkedLineage lineage = linked_lineage();
    json::Value artifact = attestation(lineage, kControls);
    json::Value input = lineage.value();
    // The edit runs after artifact and input were built from the linked lineage, so neither
    // follows a change to the lineage by itself.
    c.edit(lineage, artifact, input);
    EXPECT_EQ(message_of(verify_lineage(artifact, input)), c.expected) << c.name;
  }
}

TEST(Lineage, RecordsReadInEitherForm) {
  const LinkedLineage lineage = linked_lineage();
  const json::Value artifact = attestation(lineage, kControls);
  const json::Value revision = in_array_form<schemas::ConfigRevisionV1>(lineage.revision);
  const json::Value bundle = in_array_form<schemas::ActivationBundleV1>(lineage.bundle);
  const json::Value catalog = in_array_form<schemas::ControlCatalogV1>(lineage.catalog);
  // The first element spells out std::pair so that the list's element type can be deduced; the
  // others convert to it. Each pass swaps one record into a fresh input, leaving the other two in
  // object form.
  for (const auto& [name, value] : {std::pair{"revision", revision}, {"bundle", bundle}, {"catalog", catalog}}) {
    EXPECT_EQ(message_of(verify_lineage(artifact, edited(lineage.value(), {{name, value}}))), "<ok>") << name;
  }
  // Every record in array form; the catalog's pin is its checked digest, whatever its form.
  const json::Value all = json::Value::object({{"revision", revision}, {"bundle", bundle}, {"catalog", catalog}});
  // The artifact still names digests taken from the object forms, so this passes only if a
  // record's digest does not depend on the form it arrives in.
  EXPECT_EQ(message_of(verify_lineage(artifact, all)), "<ok>");
  // A catalog in array form that the revision does not pin still fails the pin.
  const LinkedLineage other =
      LinkedLineage::from(edited(record_fixture("ControlCatalogV1"), {{"catalog_version", J(R"("9.9.9")")}}));
  // The other catalog has a correct digest of its own, for version 9.9.9, while the lineage's
  // revision pins the fixture's catalog. The failure therefore comes from the pin and not from the
  // array form or the self-hash.
  EXPECT_EQ(
      message_of(verify_lineage(
          artifact, edited(lineage.value(), {{"catalog", in_array_form<schemas::ControlCatalogV1>(other.catalog)}}))),
      kCatalogPinMismatch);
}

TEST(Lineage, AnArtifactOtherThanV3StandsInForItsConfiguration) {
  const LinkedLineage lineage = linked_lineage();
  // The configuration's members become the artifact's top level. There are no control results
  // here, which the check accepts, as in the table's "no control results" case.
  json::Value artifact = lineage.configuration();
  artifact.set("schema_version", json::Value::string("2.0.0"));
  EXPECT_EQ(message_of(verify_lineage(artifact, lineage.value())), "<ok>");
  // Without this digest the top-level form gives the same message as a v3 configuration lacking
  // it.
  artifact.erase("config_revision_sha256");
  EXPECT_EQ(message_of(verify_lineage(artifact, lineage.value())), kMissingLineageInput);
}

}  // namespace
}  // namespace varnel::receipt_record::report
