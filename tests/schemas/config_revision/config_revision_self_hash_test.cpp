// The self-hash of a configuration revision, and its agreement with an independent computation (a
// Python script over the documents themselves).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/writer.h"
#include "schemas/config_revision/config_revision_v1.h"
#include "schemas/edit_cases.h"
#include "schemas/self_hash_reference.h"

namespace varnel::schemas::test {
namespace {

// Checks what a revision's self-hash covers and that the digest is reproducible outside the C++
// code. A JSON document is read into a revision, written back to its normal form and hashed, so
// differences that the written form drops, such as member order or null against absent for an
// omitted member, cannot reach the digest. One test pins the hashed bytes and shows which edits
// change the digest; the other compares digests with those of a Python script for several variants
// of the fixture.
ConfigRevisionV1 read_revision(const json::Value& document) {
  auto r = ConfigRevisionV1::read_from_value(document);
  EXPECT_TRUE(r) << r.error();
  // After a failed read the failure is already recorded, and a default revision lets the calling
  // test go on.
  return r ? std::move(*r) : ConfigRevisionV1{};
}

// Hashes the written form, never the source document. Failure to write or to hash gives "<error>",
// so the result can be compared as a plain string.
std::string self_hash(const ConfigRevisionV1& revision) {
  Written form = ConfigRevisionV1::to_value(revision);
  return form ? compute_self_hash(std::move(*form), kConfigRevisionV1SelfHash).value_or("<error>") : "<error>";
}

TEST(ConfigRevisionV1SelfHash, OverTheWrittenFormWithoutHashAndSignatures) {
  const json::Value document = record_fixture("ConfigRevisionV1");
  const ConfigRevisionV1 revision = read_revision(document);
  EXPECT_EQ(configrevisionv1_verify_self_hash(revision), true);

  // The hashed bytes are the schema name, a newline and the JSON object. Its members are sorted by
  // name, so `activation_approval_policy_head_sha256` leads although `schema` is declared first.
  Read<std::string> bytes = configrevisionv1_canonical_bytes(revision);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("varnel.config_revision.v1\n{\"activation_approval_policy_head_sha256\":")) << *bytes;
  EXPECT_EQ(bytes->find("config_revision_sha256\""), std::string::npos);
  EXPECT_EQ(bytes->find("signature_set"), std::string::npos);
  // The schema name is thus hashed twice, as the prefix and as a member.
  EXPECT_NE(bytes->find("\"schema\":\"varnel.config_revision.v1\""), std::string::npos);
  Read<json::Value> preimage = configrevisionv1_canonical_preimage(revision);
  ASSERT_TRUE(preimage);
  // 59 members less `config_revision_sha256` and `signature_set`; the fixture has a
  // `runtime_configuration_sha256`, otherwise there would be 56.
  EXPECT_EQ(preimage->as_object().size(), 57u);

  const std::string digest = self_hash(revision);
  // Differs from the real digest in its first character at least, yet is still 64 lowercase hex
  // digits, so it passes the format check on reading.
  const std::string other_digest(64, digest.front() == 'f' ? 'e' : 'f');
  const json::Value kNull;
  // True means that the digest must stay the same after the edit, false that it must change. The
  // hash cannot cover itself, and signatures can be dropped without changing it. Nested values
  // count as much as top-level ones, down to one microsecond in `created_at`.
  expect_digest_cases(document, [](const json::Value& d) { return self_hash(read_revision(d)); },
                      {
                          {{{"config_revision_sha256", json::Value::string(other_digest)}}, true},
                          {{{"signature_set.signatures.1", removed}}, true},
                          {{{"runtime_configuration_sha256", kNull}}, false},
                          {{{"created_at", J(R"("2024-05-01T09:30:00.123457Z")")}}, false},
                          {{{"changes.0.rule_id", J(R"("limits.max_tokenz")")}}, false},
                          {{{"target.system_id", J(R"("claims")")}}, false},
                          {{{"entitlement_binding.selected_grants.0.subject.profile_id", J(R"("fast")")}}, false},
                          {{{"changes.1.instance_ordinal", kNull}}, false},
                      });

  // A stored hash that differs in one character is a mismatch, not an error.
  const ConfigRevisionV1 mismatched =
      read_revision(edited(document, {{"config_revision_sha256", json::Value::string(other_digest)}}));
  // The read above succeeds with the wrong hash, so reading does not compare it with the content;
  // that takes this separate call.
  EXPECT_EQ(configrevisionv1_verify_self_hash(mismatched), false);

  // Null and absent `runtime_configuration_sha256` hash alike; the member order of the document never counts.
  json::Object reversed(document.as_object().rbegin(), document.as_object().rend());
  EXPECT_EQ(self_hash(read_revision(json::Value::object(reversed))), digest);
  EXPECT_EQ(self_hash(read_revision(edited(document, {{"runtime_configuration_sha256", kNull}}))),
            self_hash(read_revision(edited(document, {{"runtime_configuration_sha256", removed}}))));
}

TEST(ConfigRevisionV1SelfHash, MatchesAnIndependentComputation) {
  const json::Value document = record_fixture("ConfigRevisionV1");
  const json::Value kNull;
  json::Object reversed(document.as_object().rbegin(), document.as_object().rend());
  // Documents go to the script as they are, nulls included, so both sides must agree on leaving
  // out a null `runtime_configuration_sha256` or ordinal. The fifth nulls whole groups of members,
  // because validation refuses a group that is partly null.
  const std::vector<json::Value> documents = {
      document,
      json::Value::object(reversed),
      edited(document, {{"runtime_configuration_sha256", kNull}}),
      edited(document, {{"runtime_configuration_sha256", removed}, {"changes.1.instance_ordinal", kNull}}),
      edited(document, {{"expected_parent_revision_id", kNull},
                        {"expected_parent_config_hash", kNull},
                        {"expected_parent_raw_config_hash", kNull},
                        {"capability_status_statement_sha256_at_seal", kNull},
                        {"capability_status_coordinate_at_seal", kNull},
                        {"entitlement_binding", kNull},
                        {"standard_charter_provenance", kNull},
                        {"changes", J("[]")}}),
      edited(document, {{"origin", J(R"("rollback")")},
                        {"reason_code.value", J(R"("rollback")")},
                        {"changes.2.instance_ordinal", J("4294967295")},
                        {"target.environment_id", J(R"("staging")")}}),
  };
  const Reference reference = reference_digests("config_revision", documents);
  // Only a missing interpreter skips the test; a script that ran and failed is caught by the next
  // assertion.
  if (reference.unavailable) GTEST_SKIP() << "python3 is not available: " << reference.failure;
  ASSERT_EQ(reference.failure, "");
  // Digests are matched to documents by index, so the counts must agree before the loop.
  ASSERT_EQ(reference.digests.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    EXPECT_EQ(self_hash(read_revision(documents[i])), reference.digests[i]) << "document " << i;
  }
  // The fixture carries its own correct digest.
  EXPECT_EQ(reference.digests[0], document.find("config_revision_sha256")->as_string());
}

}  // namespace
}  // namespace varnel::schemas::test
