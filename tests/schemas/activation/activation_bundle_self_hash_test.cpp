// The self-hash of an activation bundle: over the bundle as written back from its typed form, without its
// digest and its signature set; and its agreement with an independent computation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/activation/bundle_fixture.h"
#include "schemas/edit_cases.h"
#include "schemas/self_hash_reference.h"

namespace varnel::schemas::test {
namespace {

// EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failed read the failure is recorded and the test goes on with
// a default bundle.
ActivationBundleV1 read_bundle(const json::Value& document) {
  auto r = ActivationBundleV1::read_from_value(document);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(*r) : ActivationBundleV1{};
}

// Reads the document, writes it back and hashes the result, so differences that the typed form
// does not keep cannot reach the digest. A failure in writing or in hashing gives "<error>".
std::string self_hash(const json::Value& document) {
  Written form = ActivationBundleV1::to_value(read_bundle(document));
  return form ? compute_self_hash(std::move(*form), kActivationBundleV1SelfHash).value_or("<error>") : "<error>";
}

// The fixture with every member that may hold none holding none, and the candidate's one optional member
// left out.
json::Value sparse_bundle() {
  const json::Value kNull;
  // Members that the candidate ties together have to become null together, or it refuses to be
  // read: the entitlement binding with the snapshot's coordinate and the status's statement,
  // coordinate and time, and the approval signer's domain with its manifest. The compatibility
  // digest is removed where the others are null, because it is the one that may be missing.
  return edited(record_fixture(kBundle), {{"revision_approval", kNull},
                                          {"approval_authority_snapshot_sha256", kNull},
                                          {"candidate.compatibility_requirements_sha256", removed},
                                          {"candidate.standard_charter_provenance", kNull},
                                          {"candidate.entitlement_binding", kNull},
                                          {"candidate.capability_snapshot.coordinate", kNull},
                                          {"candidate.capability_status.statement_sha256", kNull},
                                          {"candidate.capability_status.coordinate", kNull},
                                          {"candidate.capability_status.valid_until", kNull},
                                          {"candidate.capability_status.recovery_authorization_sha256", kNull},
                                          {"candidate.model_pack_manifest_sha256", kNull},
                                          {"candidate.expected_parent_revision_id", kNull},
                                          {"candidate.approval_signer_trust_domain_id", kNull},
                                          {"candidate.approval_signer_trust_manifest_sha256", kNull},
                                          {"candidate.approval_authority_snapshot_sha256", kNull}});
}

TEST(ActivationBundleV1SelfHash, OverTheWrittenFormWithoutHashAndSignatures) {
  const json::Value document = record_fixture(kBundle);
  const ActivationBundleV1 bundle = read_bundle(document);
  // The result has three outcomes: true, false for a mismatch, and an error. Comparing with true
  // refuses the other two.
  EXPECT_EQ(activationbundlev1_verify_self_hash(bundle), true);

  Read<std::string> bytes = activationbundlev1_canonical_bytes(bundle);
  ASSERT_TRUE(bytes);
  // The hashed bytes are a line naming the schema, then the JSON with its members sorted by name.
  // `activation_approval_policy_head_sha256` therefore comes first, ahead of
  // `activation_approval_policy_sha256` and `schema`.
  EXPECT_TRUE(bytes->starts_with("varnel.activation_bundle.v1\n{\"activation_approval_policy_head_sha256\":"))
      << *bytes;
  EXPECT_EQ(bytes->find("activation_bundle_sha256"), std::string::npos);
  EXPECT_EQ(bytes->find("activation_signature_set"), std::string::npos);
  // The schema name has 27 characters, so its newline is at offset 27 and the JSON starts at 28.
  // No newline may follow: the JSON is compact and ends without one.
  EXPECT_EQ(bytes->find('\n', 28), std::string::npos);
  Read<json::Value> preimage = activationbundlev1_canonical_preimage(bundle);
  ASSERT_TRUE(preimage);
  // The bundle has 10 members; leaving out its digest and its signature set makes 8.
  EXPECT_EQ(preimage->as_object().size(), 8u);

  const std::string digest = self_hash(document);
  // The first character is chosen to differ from that of the real digest: one starting with `f`
  // gives 64 times `e`, any other gives 64 times `f`. The replacement can therefore never equal it
  // by chance.
  const std::string other_digest(64, digest.front() == 'f' ? 'e' : 'f');
  const json::Value kNull;
  // The flag says whether the digest stays the same after the edit. The bundle's own digest and
  // signatures may change freely, but a signature set nested in the candidate is part of the
  // hashed content, so removing a signature there changes the digest.
  expect_digest_cases(document, self_hash,
                      {
                          {{{"activation_bundle_sha256", text(other_digest)}}, true},
                          {{{"activation_signature_set.signatures.1", removed}}, true},
                          {{{"activation_signature_set.signatures.0.key_id", text("key-9")}}, true},
                          {{{"candidate.compatibility_requirements_sha256", kNull}}, false},
                          {{{"candidate.catalogs.control_sha256", text(other_digest)}}, false},
                          {{{"candidate.activation_actor_authorization.signature_set.signatures.1", removed}}, false},
                          {{{"readiness.valid_until", text("2024-05-01T12:00:00.000001Z")}}, false},
                          {{{"revision_approval.approval_id", text("approval-0002")}}, false},
                          {{{"revision_approval", kNull}}, false},
                          {{{"approval_authority_snapshot_sha256", kNull}}, false},
                      });

  // A stored hash that differs is a mismatch, not an error.
  EXPECT_EQ(activationbundlev1_verify_self_hash(
                read_bundle(edited(document, {{"activation_bundle_sha256", text(other_digest)}}))),
            false);

  // The digest covers the typed form: member order, escapes and array forms received do not count, and the
  // candidate's optional member hashes alike whether it came as null or not at all.
  json::Object reversed(document.as_object().rbegin(), document.as_object().rend());
  // Reversing the members changes the text but not the typed form, which is written in one order
  // whatever order was read.
  EXPECT_EQ(self_hash(json::Value::object(reversed)), digest);
  std::string escaped = json::write_compact(document);
  const std::string prod = R"("environment_id":"prod")";
  escaped.replace(escaped.find(prod), prod.size(), R"("environment_id":"pro\u0064")");
  auto reparsed = json::parse(escaped);
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(self_hash(*reparsed), digest);
  json::Array elements = fixture_elements(kBundle);
  json::Array candidate;
  // Taking the values in document order gives a valid array form because the fixture lists its
  // members in their declared order. The bundle and its candidate are then both read by position.
  for (const json::Member& m : elements[1].as_object()) candidate.push_back(m.value);
  elements[1] = json::Value::array(std::move(candidate));
  EXPECT_EQ(self_hash(json::Value::array(std::move(elements))), digest);
  const json::Value without = edited(document, {{"candidate.compatibility_requirements_sha256", removed}});
  // The fixture holds a value here, so dropping it changes the digest. Null and absent agree with
  // each other because the writer leaves the member out in both cases.
  EXPECT_NE(self_hash(without), digest);
  EXPECT_EQ(self_hash(edited(document, {{"candidate.compatibility_requirements_sha256", kNull}})), self_hash(without));
}

TEST(ActivationBundleV1SelfHash, MatchesAnIndependentComputation) {
  const json::Value document = record_fixture(kBundle);
  json::Object reversed(document.as_object().rbegin(), document.as_object().rend());
  // The list covers the full and the sparse form, another member order, a null optional member,
  // and changed content, so the agreement does not rest on a single digest.
  const std::vector<json::Value> documents = {
      document,
      sparse_bundle(),
      json::Value::object(reversed),
      edited(document, {{"candidate.compatibility_requirements_sha256", json::Value()}}),
      edited(document, {{"candidate.target.system_id", text("claims")}, {"readiness.report_id", text("ready-0002")}}),
  };
  // The digests come back in the order of the documents, which is why both are indexed by the same
  // `i` below.
  const Reference reference = reference_digests("activation_bundle", documents);
  // A machine without python3 skips the test. Any other failure of the reference is an error,
  // caught by the next assert before the digests are used.
  if (reference.unavailable) GTEST_SKIP() << "python3 is not available: " << reference.failure;
  ASSERT_EQ(reference.failure, "");
  ASSERT_EQ(reference.digests.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    EXPECT_EQ(self_hash(documents[i]), reference.digests[i]) << "document " << i;
  }
  // The fixture carries its own correct digest.
  EXPECT_EQ(reference.digests[0], document.find("activation_bundle_sha256")->as_string());
}

}  // namespace
}  // namespace varnel::schemas::test
