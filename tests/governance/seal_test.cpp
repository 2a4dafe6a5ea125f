// The readiness seal: a configuration body against the bundle that sealed it and the pointer that names
// it, the first failing check deciding the refusal; and the fixed list of refusal codes.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "governance/seal.h"
#include "governance/seal_outcome.h"
#include "governance/sealed_inputs.h"
#include "schemas/config_revision/active_config_revision_v1.h"
#include "schemas/json_literal.h"

namespace varnel::outcome {
void PrintTo(const Refusal& r, std::ostream* os) { *os << name(r.code) << " (" << r.detail << ")"; }
}  // namespace varnel::outcome

namespace varnel::readiness::test {
namespace {

using outcome::Refusal;
using outcome::RefusalCode;
using schemas::test::edited;
using schemas::test::J;

std::expected<seal::SealedIdentity, Refusal> seal_of(const SealedInputs& in) {
  auto pointer = schemas::ActiveConfigRevisionV1::read_from_value(in.pointer);
  auto bundle = schemas::ActivationBundleV1::read_from_value(in.bundle);
  EXPECT_TRUE(pointer) << (pointer ? "" : pointer.error());
  EXPECT_TRUE(bundle) << (bundle ? "" : bundle.error());
  if (!pointer || !bundle) return std::unexpected(Refusal{RefusalCode::CatalogNotEligible, "unreadable test input"});
  return seal::verify_seal(in.config, *pointer, *bundle);
}

Refusal refusal_of(const SealedInputs& in) {
  auto r = seal_of(in);
  EXPECT_FALSE(r.has_value());
  return r ? Refusal{RefusalCode::CatalogNotEligible, "sealed"} : r.error();
}

// Another digest, or another id, of the same form as `v`.
json::Value other_than(const json::Value& v) {
  std::string s = v.as_string();
  s.back() = s.back() == 'a' ? 'b' : 'a';
  return json::Value::string(std::move(s));
}

TEST(ReadinessSeal, ConsistentInputsSeal) {
  const SealedInputs in = sealed_inputs();
  auto sealed = seal_of(in);
  ASSERT_TRUE(sealed) << outcome::name(sealed.error().code) << " " << sealed.error().detail;
  const auto identity = config_identity::canonical_config_identity(in.config);
  ASSERT_TRUE(identity);
  EXPECT_EQ(*sealed, (seal::SealedIdentity{"cr_claims-triage.0042",
                                           "14c39da2357130a205755698bc80016be0848e88f5c031f603fdcba0669d4a6c",
                                           identity->canonical_sha256, identity->raw_sha256,
                                           in.bundle.find("activation_bundle_sha256")->as_string()}));

  // The declared [lineage] config_version is not consulted, nor the readiness report's expiry, nor the
  // signatures beyond their form.
  SealedInputs declared = sealed_inputs(std::string(kSealedConfig) + "[lineage]\nconfig_version = \"sha256:wrong\"\n");
  declared.bundle =
      edited(std::move(declared.bundle), {{"readiness.valid_until", J(R"("1970-01-01T00:00:00.000000Z")")},
                                          {"activation_signature_set.signatures.1", schemas::test::removed}});
  declared.reseal();
  EXPECT_TRUE(seal_of(declared));
}

TEST(ReadinessSeal, EachPointerMemberMustMatchTheBundle) {
  for (const ComparedMember& m : kComparedMembers) {
    SealedInputs in = sealed_inputs();
    in.pointer.set(m.pointer, other_than(*in.pointer.find(m.pointer)));
    EXPECT_EQ(refusal_of(in), (Refusal{RefusalCode::ConfigPointerMismatch, m.pointer})) << m.pointer;
  }
  // The first mismatch in the seal's order is the one reported.
  SealedInputs two = sealed_inputs();
  two.pointer.set("policy_document_sha256", other_than(*two.pointer.find("policy_document_sha256")));
  two.pointer.set("revision_id", J(R"("cr_other")"));
  EXPECT_EQ(refusal_of(two), (Refusal{RefusalCode::ConfigPointerMismatch, "revision_id"}));
}

TEST(ReadinessSeal, BundleSelfHashComesFirst) {
  // A bundle changed after its hash was taken, with the pointer naming that same stale hash.
  SealedInputs in = sealed_inputs();
  in.bundle = edited(std::move(in.bundle), {{"revision_approval.approval_id", J(R"("approval-0002")")}});
  EXPECT_EQ(refusal_of(in), (Refusal{RefusalCode::ConfigPointerMismatch, "activation_bundle_sha256"}));
  // The same stale bundle with a body that is no configuration at all.
  in.config = "not = [toml";
  EXPECT_EQ(refusal_of(in), (Refusal{RefusalCode::ConfigPointerMismatch, "activation_bundle_sha256"}));
}

TEST(ReadinessSeal, ConfigurationBody) {
  const Refusal unreadable{RefusalCode::ConfigCandidateUnreadable, "varnel.toml"};
  const Refusal effective{RefusalCode::ConfigHashMismatch, "effective_config_hash"};
  const Refusal raw{RefusalCode::ConfigHashMismatch, "raw_config_hash"};
  const std::string body(kSealedConfig);
  const struct {
    std::string config;
    Refusal expected;
  } cases[] = {
      {"[server]\nport = \xff\n", unreadable},                // not UTF-8
      {"[server\nport = 8080\n", unreadable},                 // not TOML
      {"[server]\nat = 2024-05-01T10:00:00Z\n", unreadable},  // a date-time has no identity
      {body + "# a comment\n", raw},                          // same settings, other bytes
      {"[judge]\nenabled = true\ndaily_cap_usd = 5\n[server]\nport = 8080\n", raw},
      {body + "generated_at = \"2024-05-01\"\n", raw},  // generated_at is no setting
      {"[server]\nport = 8081\n\n[judge]\ndaily_cap_usd = 5\nenabled = true\n", effective},
      {"", effective},
  };
  for (const auto& c : cases) {
    SealedInputs in = sealed_inputs();
    in.config = c.config;
    EXPECT_EQ(refusal_of(in), c.expected) << c.config;
  }
}

TEST(RefusalCodes, FixedNamesInFixedPositions) {
  EXPECT_EQ(outcome::kRefusalCodeNames.size(), 47u);
  EXPECT_EQ(outcome::name(RefusalCode::CatalogNotEligible), "catalog_not_eligible");
  EXPECT_EQ(outcome::name(RefusalCode::ReportResultContradictsDependencies), "report_result_contradicts_dependencies");
  EXPECT_EQ(outcome::name(RefusalCode::AdmissionClosedAfterRestart), "admission_closed_after_restart");
  EXPECT_EQ(static_cast<int>(RefusalCode::ConfigHashMismatch), 36);
  EXPECT_EQ(outcome::name(RefusalCode::ConfigHashMismatch), "config_hash_mismatch");
  EXPECT_EQ(static_cast<int>(RefusalCode::ConfigPointerMismatch), 38);
  EXPECT_EQ(outcome::name(RefusalCode::ConfigPointerMismatch), "config_pointer_mismatch");
  EXPECT_EQ(static_cast<int>(RefusalCode::ConfigCandidateUnreadable), 46);
  EXPECT_EQ(outcome::name(RefusalCode::ConfigCandidateUnreadable), "config_candidate_unreadable");
  const std::set<std::string_view> distinct(outcome::kRefusalCodeNames.begin(), outcome::kRefusalCodeNames.end());
  EXPECT_EQ(distinct.size(), 47u);
}

}  // namespace
}  // namespace varnel::readiness::test
