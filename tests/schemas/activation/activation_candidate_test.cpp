// The activation candidate: its 30 members in both forms (with the array form's count for a missing
// optional member), its embedded parts and records, its checks and its written form.

#include <gtest/gtest.h>

#include <string>

#include "schemas/activation/activation_candidate_v1.h"
#include "schemas/activation/identifier_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

constexpr std::string_view kCandidate = "ActivationCandidateV1";

// Takes the elements by value, so a caller can pass a slice, a copy or a moved array without its
// own data being changed.
Read<ActivationCandidateV1> read_elements(json::Array elements) {
  return ActivationCandidateV1::read_from_value(json::Value::array(std::move(elements)));
}

TEST(ActivationCandidateV1, Reading) {
  const json::Value kNull;
  // Of the members that may hold none, just the compatibility digest may also be missing;
  // `model_pack_manifest_sha256`, for one, must be there even as null. When several members are
  // missing, the first in declared order is named. Names are matched by case, so `Schema` is
  // unknown, and it is refused for its name before its wrong type matters. An empty
  // `target.organization_id` is reported ahead of a short `activation_id`, although the latter is
  // declared first, because the candidate tests its own identifiers after all members are read.
  expect_edit_cases<ActivationCandidateV1>(
      kCandidate,
      {
          {{}, "<ok>"},
          {{{"compatibility_requirements_sha256", removed}}, "<ok>"},
          {{{"compatibility_requirements_sha256", kNull}}, "<ok>"},
          {{{"model_pack_manifest_sha256", removed}}, "missing field `model_pack_manifest_sha256`"},
          {{{"approval_authority_snapshot_sha256", removed}}, "missing field `approval_authority_snapshot_sha256`"},
          {{{"activation_id", removed}, {"schema", removed}}, "missing field `schema`"},
          {{{"Schema", J("1")}, {"schema", removed}, {"schema", text("x")}},
           "unknown field `Schema`, expected one of `schema`, `activation_candidate_sha256`, `activation_id`, "
           "`target`, `activation_actor_authorization`, `charter`, `standard_charter_provenance`, `interpretation`, "
           "`capability_snapshot`, `capability_status`, `compatibility_requirements_sha256`, `policy`, "
           "`enforcement_plan`, `runtime_dependencies`, `configuration`, `catalogs`, `entitlement_binding`, "
           "`model_pack_manifest_sha256`, `expected_parent_revision_id`, `readiness_evaluator_trust_domain_id`, "
           "`readiness_evaluator_trust_manifest_sha256`, `approval_signer_trust_domain_id`, "
           "`approval_signer_trust_manifest_sha256`, `activation_signer_trust_domain_id`, "
           "`activation_signer_trust_manifest_sha256`, `activation_approval_policy_sha256`, "
           "`activation_approval_policy_head_sha256`, `approval_policy_authority_trust_domain_id`, "
           "`approval_policy_authority_trust_manifest_sha256`, `approval_authority_snapshot_sha256`"},
          {{{"schema", text("varnel.activation_candidate.v2")}},
           R"(value "varnel.activation_candidate.v2" must equal pinned literal "varnel.activation_candidate.v1")"},
          {{{"schema", text("varnel.activation_candidate.v1 ")}},
           R"(value "varnel.activation_candidate.v1 " must equal pinned literal "varnel.activation_candidate.v1")"},
          {{{"schema", J("1")}}, "invalid type: number, expected a string"},
          {{{"activation_id", kNull}}, "invalid type: null, expected a string"},
          {{{"readiness_evaluator_trust_domain_id", kNull}}, "invalid type: null, expected a string"},
          {{{"expected_parent_revision_id", J("5")}}, "invalid type: number, expected a string"},
          {{{"approval_signer_trust_domain_id", J("[]")}}, "invalid type: sequence, expected a string"},
          {{{"activation_signer_trust_manifest_sha256", kNull}}, "invalid type: null, expected a string"},
          {{{"compatibility_requirements_sha256", text("X")}},
           R"(value "X" is not a 64-char lowercase-hex SHA-256 digest)"},
          // Only the form of its own digest is tested.
          {{{"activation_candidate_sha256", text(std::string(64, '0'))}}, "<ok>"},
          // Parts and embedded records are read and validated when met, their messages passed up unchanged,
          // before any check of the candidate.
          {{{"target.organization_id", text("")}, {"activation_id", text("abc")}},
           "organization_id violates min_length"},
          {{{"capability_status", text("s")}},
           R"(invalid type: string "s", expected struct ActivationCandidateV1__ActivationCandidateCapabilityStatusUnchecked)"},
          {{{"catalogs", kNull}},
           "invalid type: null, expected struct ActivationCandidateV1__ActivationCandidateCatalogs"},
          {{{"activation_actor_authorization", kNull}},
           "invalid type: null, expected struct ActivationActorAuthorizationV1Unchecked"},
          {{{"activation_actor_authorization.activation_id", text("act")}}, "activation_id violates min_length"},
          {{{"standard_charter_provenance", kNull}}, "<ok>"},
          {{{"standard_charter_provenance.package_id", text("")}}, "package_id violates min_length"},
          {{{"entitlement_binding.entitlement_trust_domain_id", text("")}},
           "entitlement_trust_domain_id violates min_length"},
      });

  // The number 30 is refused like any other: it is the element count of the array form, but the
  // value itself has to be an object or an array.
  expect_whole_value_refusals<ActivationCandidateV1>(kCandidate, "struct ActivationCandidateV1Unchecked",
                                                     {"null", "false", "30", R"("candidate")"});
  const json::Array all = fixture_elements(kCandidate);
  // The slices below step up to 12 places into this array, and index 10 is written to, so the full
  // length is asserted first.
  ASSERT_EQ(all.size(), 30u);
  const std::string kShort = ", expected struct ActivationCandidateV1Unchecked with 30 elements";
  EXPECT_EQ(message_of(read_elements({})), "invalid length 0" + kShort);
  // Nine elements end before the tenth member, which is required, so the length reported is the
  // real one.
  EXPECT_EQ(message_of(read_elements({all.begin(), all.begin() + 9})), "invalid length 9" + kShort);
  // Member 11 may be missing from the array: a 10-element candidate fails at member 12, and says 11.
  EXPECT_EQ(message_of(read_elements({all.begin(), all.begin() + 10})), "invalid length 11" + kShort);
  // With 11 elements the optional member is present and the required twelfth is missing, so 11 is
  // now the true length. The 10-element array gives the same message because the skipped optional
  // member is counted as read.
  EXPECT_EQ(message_of(read_elements({all.begin(), all.begin() + 11})), "invalid length 11" + kShort);
  EXPECT_EQ(message_of(read_elements({all.begin(), all.begin() + 12})), "invalid length 12" + kShort);
  json::Array compatibility_null = all;
  // Index 10 is member 11, `compatibility_requirements_sha256`. In a full array, none has to be
  // given as null to keep the later members in their places.
  compatibility_null[10] = json::Value();
  EXPECT_EQ(message_of(read_elements(compatibility_null)), "<ok>");
}

TEST(ActivationCandidateV1, Checks) {
  const json::Value kNull;
  // The second argument is the shortest length allowed, and it differs between members: 4 for
  // `activation_id`, 3 for the parent revision and 1 for the trust domains. `abc` is therefore too
  // short for the first but long enough for the second.
  expect_edit_cases<ActivationCandidateV1>(kCandidate, identifier_cases("activation_id", 4));
  expect_edit_cases<ActivationCandidateV1>(kCandidate, identifier_cases("expected_parent_revision_id", 3));
  // With a minimum of 1, the empty string is the one text that is too short for a trust domain.
  for (std::string_view id : {"readiness_evaluator_trust_domain_id", "approval_signer_trust_domain_id",
                              "activation_signer_trust_domain_id", "approval_policy_authority_trust_domain_id"}) {
    expect_edit_cases<ActivationCandidateV1>(kCandidate, identifier_cases(id, 1));
  }
  // The group the candidate ties to its entitlement binding, with the status's own group.
  const std::initializer_list<Edit> kNoStatement = {{"capability_status.statement_sha256", kNull},
                                                    {"capability_status.coordinate", kNull},
                                                    {"capability_status.valid_until", kNull}};
  // The two starting points are the full fixture, with every member of the group set, and
  // `no_status`, where the status's side is null and the binding and the snapshot's coordinate are
  // still set.
  const json::Value fixture = record_fixture(kCandidate);
  const json::Value no_status = edited(fixture, kNoStatement);
  // Applies further edits to a given starting point and returns "<ok>" or the message. Each call
  // works on an edited copy, so the rows do not affect one another.
  const auto read = [](const json::Value& v, std::initializer_list<Edit> edits) {
    return message_of(ActivationCandidateV1::read_from_value(edited(v, edits)));
  };
  // All or none: the entitlement binding, the snapshot's coordinate and the status's group must be
  // null together or set together. Here the last two are cleared to match the status; the next
  // three rows leave one or both of them set and are refused.
  EXPECT_EQ(read(no_status, {{"entitlement_binding", kNull}, {"capability_snapshot.coordinate", kNull}}), "<ok>");
  EXPECT_EQ(read(no_status, {}), kSameNullness);
  EXPECT_EQ(read(no_status, {{"entitlement_binding", kNull}}), kSameNullness);
  EXPECT_EQ(read(no_status, {{"capability_snapshot.coordinate", kNull}}), kSameNullness);
  // The same rule from the other side: the status still has its statement, so clearing either the
  // binding or the coordinate alone breaks the group.
  EXPECT_EQ(read(fixture, {{"entitlement_binding", kNull}}), kSameNullness);
  EXPECT_EQ(read(fixture, {{"capability_snapshot.coordinate", kNull}}), kSameNullness);

  // The approval signer's domain and manifest form a pair of their own: both null is accepted, one
  // null is refused. The parent revision belongs to no pair and may be null alone. An empty domain
  // is not null, so it fails the length check instead. Where two identifiers are too short, the
  // one declared first is reported.
  expect_edit_cases<ActivationCandidateV1>(
      kCandidate,
      {
          {{{"expected_parent_revision_id", kNull}}, "<ok>"},
          {{{"approval_signer_trust_domain_id", kNull}, {"approval_signer_trust_manifest_sha256", kNull}}, "<ok>"},
          {{{"approval_signer_trust_domain_id", kNull}}, kSameNullness},
          {{{"approval_signer_trust_manifest_sha256", kNull}}, kSameNullness},
          {{{"approval_signer_trust_domain_id", text("")}}, "approval_signer_trust_domain_id violates min_length"},
          // The first failing check decides; the invariants come last.
          {{{"activation_id", text("abc")}, {"approval_signer_trust_domain_id", kNull}},
           "activation_id violates min_length"},
          {{{"activation_id", text("abc")}, {"approval_policy_authority_trust_domain_id", text("")}},
           "activation_id violates min_length"},
      });
}

TEST(ActivationCandidateV1, WrittenForm) {
  // The fixture has the optional member set, so the full round trip writes all 30 members; the
  // cases below cover what happens when it is none.
  expect_written_as_fixture<ActivationCandidateV1>(kCandidate);

  // None is written as null in its place, except `compatibility_requirements_sha256`, left out; the form
  // read does not matter.
  const json::Value kNull;
  // Linked members are cleared as whole groups, the entitlement group and the approval signer's
  // pair, because a candidate with half a group would be refused before anything could be written.
  const json::Value sparse = edited(record_fixture(kCandidate), {{"compatibility_requirements_sha256", kNull},
                                                                 {"standard_charter_provenance", kNull},
                                                                 {"entitlement_binding", kNull},
                                                                 {"capability_snapshot.coordinate", kNull},
                                                                 {"capability_status.statement_sha256", kNull},
                                                                 {"capability_status.coordinate", kNull},
                                                                 {"capability_status.valid_until", kNull},
                                                                 {"model_pack_manifest_sha256", kNull},
                                                                 {"expected_parent_revision_id", kNull},
                                                                 {"approval_signer_trust_domain_id", kNull},
                                                                 {"approval_signer_trust_manifest_sha256", kNull},
                                                                 {"approval_authority_snapshot_sha256", kNull}});
  auto from_object = ActivationCandidateV1::read_from_value(sparse);
  ASSERT_TRUE(from_object) << from_object.error();
  const Written form = ActivationCandidateV1::to_value(*from_object);
  ASSERT_TRUE(form);
  // The input has the compatibility digest as null, but the writer leaves that member out, so it
  // is erased from the expected text. The other nulls stay, and comparing compact text also fixes
  // their places.
  json::Value expected = sparse;
  expected.erase("compatibility_requirements_sha256");
  EXPECT_EQ(text_of(form), json::write_compact(expected));
  // 30 members less the one left out. The members written as null still count.
  EXPECT_EQ(form->as_object().size(), 29u);

  json::Array elements = fixture_elements(kCandidate);
  // An array cannot skip a place in the middle, so null at index 10 stands for the missing
  // optional member.
  elements[10] = json::Value();
  auto from_array = read_elements(std::move(elements));
  ASSERT_TRUE(from_array) << from_array.error();
  // Here every other member keeps its fixture value. The array with a null must be written just
  // like the object without the member, so nothing in the output tells which form was read.
  json::Value without = record_fixture(kCandidate);
  without.erase("compatibility_requirements_sha256");
  EXPECT_EQ(text_of(ActivationCandidateV1::to_value(*from_array)), json::write_compact(without));
}

}  // namespace
}  // namespace varnel::schemas::test
