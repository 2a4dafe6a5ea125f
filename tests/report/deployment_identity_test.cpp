// The check "deployment_identity": the pinned manifest, then the scoped key in the interim registry.

#include "report/deployment_identity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/json/reader.h"
#include "report/deployment_fixture.h"

namespace varnel::receipt_record::report {
namespace {

using namespace report_test;

// The artifact that passes against an unedited Deployment: its key is the one the registry
// publishes, its tenant is the context's t1, and its signing time 5000 lies inside the entry's
// window of 1000 to 9000. It carries no signature, so a case may change a member without signing
// anything again.
json::Value artifact() {
  return json::Value::object({
      {"schema_version", json::Value::string("3.0.0")},
      {"public_key", json::Value::string(pub_b64(kArtifactKey))},
      {"timestamp_ns", json::Value::string("5000")},
      {"source", *json::parse(R"({"tenant_id":"t1","epoch_id":"e1","sequence":"1"})")},
  });
}

// Edits the registry's single entry in place and returns the body unsigned. registry_bytes has to
// come after the edit, because it signs the body it is given; changing the entry later would test
// the signature instead.
json::Value registry_with(std::function<void(json::Value& entry)> edit_entry) {
  json::Value body = registry_body();
  edit_entry(body.find("entries")->as_array()[0]);
  return body;
}

// One deviation from the passing deployment and the outcome it must give. The edit runs before the
// context is built, so it may replace or drop an input. `anchors` is false just for the rows where
// the manifest or its pin is missing or refused: once the manifest is accepted, its anchors come
// back even if the registry or the key then fails.
struct DeploymentCase {
  std::string name;
  std::function<void(Deployment&, json::Value& artifact)> edit;
  CheckStatus status;
  std::string reason;
  bool anchors = true;  // whether the anchor set is handed back
};

// A missing context input gives Unavailable, and so do an unpublished key and an unreadable
// signing time; an input that is present but does not hold gives Failed. Bounds are tried on both
// sides: times 99 and 201 fail around the snapshot window of 100 to 200, and registry version 3
// passes a minimum of 3 but not of 4.
TEST(DeploymentIdentity, EveryResult) {
  using enum CheckStatus;
  const std::string kPreset(kNotSupplied);
  const std::string kAnchor(kAnchorFailure);
  // Captures by value, because the edit runs in the loop below, after these arguments are gone.
  // `name` is only a view, so it has to point at a literal or other text that outlives the table.
  auto set = [](std::string_view name, json::Value v) {
    return [name, v](Deployment&, json::Value& a) { a.set(name, v); };
  };
  // Signs when the row runs, with the default binding signer, so the edited registry gets past the
  // signature step and the result comes from its entry.
  auto registry = [](json::Value body) {
    return [body](Deployment& d, json::Value&) { d.registry = registry_bytes(body); };
  };
  // clang-format off
  const DeploymentCase cases[] = {
      {"passes", [](Deployment&, json::Value&) {}, Passed, std::string(kIdentityPassed)},
      // the manifest
      {"no manifest", [](Deployment& d, json::Value&) { d.manifest.reset(); }, Unavailable, kPreset, false},
      {"no pin", [](Deployment& d, json::Value&) { d.pin.reset(); }, Unavailable, kPreset, false},
      {"upper-case pin", [](Deployment& d, json::Value&) { for (char& c : *d.pin) c = static_cast<char>(std::toupper(c)); },
       Failed, kAnchor, false},
      {"pin with a space", [](Deployment& d, json::Value&) { *d.pin += " "; }, Failed, kAnchor, false},
      {"manifest over 2 MiB",
       [](Deployment& d, json::Value&) {
         // Pads to exactly one byte over the limit: with a limit of 2097152, a manifest of 1000
         // bytes gets 2096153 spaces and ends at 2097153. The subtraction is unsigned, so the
         // manifest must not be longer than that beforehand.
         d.manifest->append(kManifestLimit + 1 - d.manifest->size(), ' ');
         d.pin = crypto::sha256_hex(*d.manifest);
       },
       Failed, kAnchor, false},
      {"manifest not strict JSON",
       [](Deployment& d, json::Value&) {
         *d.manifest = "{\"schema\":1," + d.manifest->substr(1);
         // The pin is a hash of the exact bytes, so a row that changes the manifest has to renew
         // it. A stale pin could account for the same Failed and kAnchor by itself, and the row
         // would no longer test the parser.
         d.pin = crypto::sha256_hex(*d.manifest);
       },
       Failed, kAnchor, false},
      {"manifest self-signature broken",
       [](Deployment& d, json::Value&) {
         auto m = *json::parse(*d.manifest);
         // Removes the last of the three anchors, the binding signer, after sealing. The result is
         // still well-formed JSON with a matching pin; what no longer fits is the seal made over
         // all three.
         m.find("anchors")->as_array().pop_back();
         d.manifest = json::write_compact(m);
         d.pin = crypto::sha256_hex(*d.manifest);
       },
       Failed, kAnchor, false},
      // what the registry part needs
      {"no environment", [](Deployment& d, json::Value&) { d.owned.expected_environment.reset(); }, Unavailable, kPreset},
      {"no time", [](Deployment& d, json::Value&) { d.owned.now_ns.reset(); }, Unavailable, kPreset},
      {"no registry", [](Deployment& d, json::Value&) { d.registry.reset(); }, Unavailable, kPreset},
      // the registry
      {"registry not strict JSON", [](Deployment& d, json::Value&) { *d.registry += "x"; }, Failed,
       "trailing characters at line 1 column " + std::to_string(registry_bytes().size() + 1)},
      {"no binding signer anchor",
       [](Deployment& d, json::Value&) {
         // Sealed properly with one anchor, so the manifest is accepted and its anchors are handed
         // back. The failure comes a step later, where the registry's signature has no binding
         // signer to be matched with.
         d.manifest = manifest_bytes({trust_anchor_build::anchor(trust_anchor::AnchorRole::Manifest, pub(kManifestKey), false)});
         d.pin = crypto::sha256_hex(*d.manifest);
       },
       Failed, std::string(interim_key_registry::kNoPinnedSigners)},
      {"registry signed by another key", [](Deployment& d, json::Value&) { d.registry = registry_bytes(registry_body(), kWitnessKey); },
       Failed, std::string(interim_key_registry::kSignerNotPinned)},
      {"version at the high-water mark", [](Deployment& d, json::Value&) { d.owned.registry_min_version = 3; }, Passed,
       std::string(kIdentityPassed)},
      {"version below it", [](Deployment& d, json::Value&) { d.owned.registry_min_version = 4; }, Failed,
       std::string(kRegistryBelowHighWater)},
      {"time before the snapshot", [](Deployment& d, json::Value&) { d.owned.now_ns = "99"; }, Failed,
       std::string(kRegistryOutsideWindow)},
      {"time after it", [](Deployment& d, json::Value&) { d.owned.now_ns = "201"; }, Failed,
       std::string(kRegistryOutsideWindow)},
      // the artifact's key
      {"no public key", [](Deployment&, json::Value& a) { a.erase("public_key"); }, Failed, std::string(kMissingTovrinKey)},
      {"public key not text", set("public_key", json::Value::integer(1)), Failed, std::string(kMissingTovrinKey)},
      {"public key not base64", set("public_key", json::Value::string("*")), Failed, std::string(kInvalidTovrinKey)},
      {"key of another scope",
       registry(registry_with([](json::Value& e) { e.set("tenant_id", json::Value::string("t2")); })), Failed,
       std::string(kScopeDiffers)},
      {"key published without scope",
       registry(registry_with([](json::Value& e) {
         // All three scope members go, so the entry claims no scope. That counts as nothing
         // published, hence Unavailable, whereas an entry naming t2 contradicts the expected scope
         // and is Failed.
         e.erase("tenant_id");
         e.erase("deployment_id");
         e.erase("environment");
       })),
       Unavailable, std::string(kNoPublishedEntry)},
      {"key not published", set("public_key", json::Value::string(pub_b64(kWitnessKey))), Unavailable,
       std::string(kNoPublishedEntry)},
      {"signed for another tenant",
       set("source", *json::parse(R"({"tenant_id":"t2","epoch_id":"e1","sequence":"1"})")), Failed,
       std::string(kSignedTenantMismatch)},
      {"source in array form", set("source", *json::parse(R"(["t1",null,"e1","1"])")), Passed,
       std::string(kIdentityPassed)},
      {"source in array form, another tenant", set("source", *json::parse(R"(["t2",null,"e1","1"])")), Failed,
       std::string(kSignedTenantMismatch)},
      {"no source", [](Deployment&, json::Value& a) { a.erase("source"); }, Failed, std::string(kSignedTenantMismatch)},
      {"not v3: the tenant is not asked",
       [](Deployment&, json::Value& a) {
         // Both edits are needed: at 3.0.0 a missing source fails as a tenant mismatch, so passing
         // here shows that 2.0.0 skips that comparison.
         a.set("schema_version", json::Value::string("2.0.0"));
         a.erase("source");
       },
       Passed, std::string(kIdentityPassed)},
      // the signing time
      {"time as a 64-bit number", set("timestamp_ns", json::Value::number("5000")), Passed, std::string(kIdentityPassed)},
      {"time as text with a plus", set("timestamp_ns", json::Value::string("+5000")), Passed, std::string(kIdentityPassed)},
      {"time as an exponent", set("timestamp_ns", json::Value::number("5e3")), Unavailable, std::string(kNoSigningTimestamp)},
      {"time with a fraction", set("timestamp_ns", json::Value::number("5000.0")), Unavailable,
       std::string(kNoSigningTimestamp)},
      {"negative time", set("timestamp_ns", json::Value::number("-5000")), Unavailable, std::string(kNoSigningTimestamp)},
      {"number beyond 64 bits", set("timestamp_ns", json::Value::number("18446744073709551616")), Unavailable,
       std::string(kNoSigningTimestamp)},
      {"text beyond 128 bits", set("timestamp_ns", json::Value::string("340282366920938463463374607431768211456")),
       Unavailable, std::string(kNoSigningTimestamp)},
      {"no signing time", [](Deployment&, json::Value& a) { a.erase("timestamp_ns"); }, Unavailable,
       std::string(kNoSigningTimestamp)},
      {"at the window's start", set("timestamp_ns", json::Value::string("1000")), Passed, std::string(kIdentityPassed)},
      {"at its end", set("timestamp_ns", json::Value::string("9000")), Passed, std::string(kIdentityPassed)},
      {"before it", set("timestamp_ns", json::Value::string("999")), Failed, std::string(kOutsideKeyWindow)},
      {"after it", set("timestamp_ns", json::Value::string("9001")), Failed, std::string(kOutsideKeyWindow)},
      {"before the revocation",
       registry(registry_with([](json::Value& e) {
         e.set("status", json::Value::string("tombstoned"));
         // One nanosecond after the signing time 5000, so the tombstoned entry still covers the
         // artifact.
         e.set("revoked_at_ns", json::Value::string("5001"));
       })),
       Passed, std::string(kIdentityPassed)},
      {"at the revocation",
       registry(registry_with([](json::Value& e) {
         e.set("status", json::Value::string("tombstoned"));
         // Equal to the signing time and already too late: the revocation time is the first
         // instant excluded, unlike the window's end, where signing at exactly 9000 passes.
         e.set("revoked_at_ns", json::Value::string("5000"));
       })),
       Failed, std::string(kOutsideKeyWindow)},
  };
  // clang-format on
  for (const DeploymentCase& c : cases) {
    // Made afresh for each row because the edits change it, and kept alive past the check because
    // the context borrows its strings.
    Deployment d;
    json::Value signed_artifact = artifact();
    c.edit(d, signed_artifact);
    VerificationReportV1 report = ReportExt::preset();
    // A good verdict to start from makes a change visible: Failed has to turn it into
    // InvalidTrustAnchor, while Passed and Unavailable must leave it alone.
    report.verify_state = ReportVerdict::VerifiedLocalOnly;
    const auto anchors = check_deployment_identity(d.context(), signed_artifact, report);

    const auto& check = report.checks.at("deployment_identity");
    EXPECT_EQ(check.status, c.status) << c.name;
    EXPECT_EQ(check.reason, c.reason) << c.name;
    EXPECT_EQ(anchors.has_value(), c.anchors) << c.name;
    EXPECT_EQ(report.verify_state,
              c.status == Failed ? ReportVerdict::InvalidTrustAnchor : ReportVerdict::VerifiedLocalOnly)
        << c.name;
    EXPECT_EQ(report.facts.contains("deployment_identity"), c.status == Passed) << c.name;
  }
}

TEST(DeploymentIdentity, FactNamesTheScopeAndTheSnapshot) {
  Deployment d;
  VerificationReportV1 report = ReportExt::preset();
  ASSERT_TRUE(check_deployment_identity(d.context(), artifact(), report));
  // The digest covers the canonical form of the whole registry, signature member included, not the
  // bytes as supplied, so it does not depend on their spacing or member order.
  const std::string digest = crypto::sha256_hex(*json::write_canonical(*json::parse(*d.registry)));
  // Comparing the text fixes the member order and the types as well: the version is the number 3,
  // the end of the snapshot the string "200".
  EXPECT_EQ(json::write_compact(report.facts.at("deployment_identity")),
            R"({"tenant_id":"t1","deployment_id":"d1","environment":"prod","registry_sha256":")" + digest +
                R"(","registry_version":3,"snapshot_not_after_ns":"200","later_revocations":"unavailable_offline"})");
}

}  // namespace
}  // namespace varnel::receipt_record::report
