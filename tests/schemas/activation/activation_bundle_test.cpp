// The activation bundle with its readiness and revision-approval parts: read in both forms, every member
// through its own reader (the bundle has no checks of its own), and written back as objects.

#include <gtest/gtest.h>

#include <string>

#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/activation/bundle_fixture.h"
#include "schemas/activation/identifier_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Parts are named with a double underscore in fixtures and error messages, and with a single one
// in the C++ types used below.
constexpr std::string_view kReadiness = "ActivationBundleV1__ActivationBundleReadiness";
constexpr std::string_view kApproval = "ActivationBundleV1__ActivationBundleRevisionApproval";

// Each row applies its edits in order to a fresh fixture and expects the exact message. Removing
// `schema` and setting it again moves it to the end of the document, and this is how a row gets an
// unknown member or a bad candidate read before it.
TEST(ActivationBundleV1, Reading) {
  const json::Value kNull;
  // A member that may be null must still be present: `revision_approval` accepts null but is
  // reported when removed. With two members missing, the first in declared order is named, so
  // `schema` is reported even though the signature set is gone too.
  expect_edit_cases<ActivationBundleV1>(
      kBundle,
      {
          {{}, "<ok>"},
          {{{"revision_approval", kNull}}, "<ok>"},
          {{{"approval_authority_snapshot_sha256", kNull}}, "<ok>"},
          {{{"revision_approval", removed}}, "missing field `revision_approval`"},
          {{{"approval_authority_snapshot_sha256", removed}}, "missing field `approval_authority_snapshot_sha256`"},
          {{{"activation_signature_set", removed}, {"schema", removed}}, "missing field `schema`"},
          // Members are read in document order: an undeclared one before a wrong `schema` is reported.
          {{{"signature", text("s")}, {"schema", removed}, {"schema", text("x")}},
           "unknown field `signature`, expected one of `schema`, `candidate`, `readiness`, `revision_approval`, "
           "`activation_approval_policy_sha256`, `activation_approval_policy_head_sha256`, "
           "`approval_authority_snapshot_sha256`, `activation_bundle_sha256`, `activation_signature_policy_sha256`, "
           "`activation_signature_set`"},
          {{{"schema", text("varnel.activation_bundle.v2")}},
           R"(value "varnel.activation_bundle.v2" must equal pinned literal "varnel.activation_bundle.v1")"},
          {{{"schema", text("varnel.activation_bundle.v1 ")}},
           R"(value "varnel.activation_bundle.v1 " must equal pinned literal "varnel.activation_bundle.v1")"},
          {{{"schema", J("1")}}, "invalid type: number, expected a string"},
          {{{"readiness", kNull}},
           "invalid type: null, expected struct ActivationBundleV1__ActivationBundleReadinessUnchecked"},
          {{{"revision_approval", text("a")}},
           R"(invalid type: string "a", expected struct ActivationBundleV1__ActivationBundleRevisionApprovalUnchecked)"},
          {{{"revision_approval", J("2")}},
           "invalid type: number, expected struct ActivationBundleV1__ActivationBundleRevisionApprovalUnchecked"},
          {{{"activation_signature_policy_sha256", kNull}}, "invalid type: null, expected a string"},
          {{{"activation_approval_policy_sha256", text(std::string(64, 'F'))}},
           "value \"" + std::string(64, 'F') + "\"" + kDigest},
          // The self-hash is verified after reading, not by the reader.
          {{{"activation_bundle_sha256", text(std::string(64, '0'))}}, "<ok>"},
          // Nested records report their own messages, unchanged; the first bad member of the document wins.
          {{{"candidate.activation_id", text("abc")}}, "activation_id violates min_length"},
          {{{"schema", removed}, {"schema", text("x")}, {"candidate.activation_id", text("abc")}},
           "activation_id violates min_length"},
          {{{"candidate", J("[]")}},
           "invalid length 0, expected struct ActivationCandidateV1Unchecked with 30 elements"},
          {{{"readiness.phase", text("approval")}}, R"(value "approval" must equal pinned literal "activation")"},
          {{{"revision_approval.approval_id", text("ab")}}, "approval_id violates min_length"},
          {{{"activation_signature_set.signatures", J("[]")}}, "list must contain at least one item"},
          {{{"activation_signature_set", kNull}}, "invalid type: null, expected struct SignatureSetV1Unchecked"},
      });
  // The bundle's message names the plain struct, while its checked parts are named with an
  // `Unchecked` ending. Text that callers compare must keep that difference.
  expect_whole_value_refusals<ActivationBundleV1>(kBundle, "struct ActivationBundleV1",
                                                  {"null", R"("b")", "1", "true"});
  // An array is judged by its length: the empty one stops at the first of the 10 members and
  // reports length 0.
  EXPECT_EQ(message_of(ActivationBundleV1::read_from_value(J("[]"))),
            "invalid length 0, expected struct ActivationBundleV1 with 10 elements");
}

TEST(ActivationBundleV1, Parts) {
  using Readiness = ActivationBundleV1_ActivationBundleReadiness;
  using Approval = ActivationBundleV1_ActivationBundleRevisionApproval;
  // The common end of the timestamp messages. The pattern wants exactly six fractional digits and
  // a final Z, so `2024-05-01T12:00:00Z` is refused.
  const std::string kTimestamp =
      R"( does not match ADR-0004 regex ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
  // The number is the shortest length allowed: with 3, `ab` is too short for either identifier.
  expect_edit_cases<Readiness>(kReadiness, identifier_cases("report_id", 3));
  expect_edit_cases<Approval>(kApproval, identifier_cases("approval_id", 3));
  // A digest's form is tested while the member is read, but an identifier's length after all the
  // members are in. With `report_id` set to `ab` and `report_sha256` to `x`, the digest is
  // therefore reported, although the identifier comes first in the document.
  expect_edit_cases<Readiness>(
      kReadiness,
      {
          {{{"phase", text("Activation")}}, R"(value "Activation" must equal pinned literal "activation")"},
          {{{"phase", J("null")}}, "invalid type: null, expected a string"},
          {{{"valid_until", text("2024-05-01T12:00:00Z")}}, R"(iso_micros value "2024-05-01T12:00:00Z")" + kTimestamp},
          {{{"valid_until", text("2024-13-45T25:00:00.000000Z")}}, "<ok>"},  // only the layout is tested
          {{{"valid_until", J("1")}}, "invalid type: number, expected a string"},
          {{{"report_id", text("ab")}, {"report_sha256", text("x")}}, R"(value "x")" + kDigest},
          {{{"report_id", J("1")}}, "invalid type: number, expected a string"},
          {{{"signature_policy_sha256", removed}}, "missing field `signature_policy_sha256`"},
          {{{"approval_id", text("a")}},
           "unknown field `approval_id`, expected one of `report_id`, `report_sha256`, `phase`, `valid_until`, "
           "`signature_policy_sha256`"},
      });
  // The same order holds here: the malformed digest is reported ahead of the empty identifier. The
  // two parts do not share their identifiers, so `report_id` is unknown to the approval just as
  // `approval_id` is to the readiness.
  expect_edit_cases<Approval>(
      kApproval,
      {{{{"approval_id", J("null")}}, "invalid type: null, expected a string"},
       {{{"approval_sha256", text("x")}, {"approval_id", text("")}}, R"(value "x")" + kDigest},
       {{{"report_id", text("a")}},
        "unknown field `report_id`, expected one of `approval_id`, `approval_sha256`, `signature_policy_sha256`"}});
  expect_whole_value_refusals<Readiness>(kReadiness, "struct ActivationBundleV1__ActivationBundleReadinessUnchecked",
                                         {"null", "1"});
  // The approval itself refuses null. That `revision_approval` may be null is a rule of the
  // bundle's member and not of this reader.
  expect_whole_value_refusals<Approval>(
      kApproval, "struct ActivationBundleV1__ActivationBundleRevisionApprovalUnchecked", {"null", "1"});
  // Reading each fixture and writing it back must give the fixture again, so a part can pass
  // through the typed form without loss.
  expect_written_as_fixture<Readiness>(kReadiness);
  expect_written_as_fixture<Approval>(kApproval);
}

TEST(ActivationBundleV1, WrittenForm) {
  expect_written_as_fixture<ActivationBundleV1>(kBundle);

  // Nulls are written in their places; a bundle read in the array form, and its records too, is written
  // as objects.
  const json::Value kNull;
  // The expected text is built from the object fixture, while the input below is an array. A match
  // shows that both forms lead to the same typed bundle.
  const json::Value sparse =
      edited(record_fixture(kBundle), {{"revision_approval", kNull}, {"approval_authority_snapshot_sha256", kNull}});
  json::Array elements = fixture_elements(kBundle);
  // Positions follow the declared order counted from 0: 2 is `readiness`, 3 is `revision_approval`
  // and 6 is `approval_authority_snapshot_sha256`. A member added ahead of these would shift them.
  elements[3] = kNull;
  elements[6] = kNull;
  // The nested record goes in as an array as well, inside an outer array, so the form is chosen
  // separately at each level.
  elements[2] = json::Value::array(fixture_elements(kReadiness));
  auto bundle = ActivationBundleV1::read_from_value(json::Value::array(std::move(elements)));
  ASSERT_TRUE(bundle) << bundle.error();
  // Compact text is compared, so the order of the members counts, and a null left out or moved
  // would fail the test.
  EXPECT_EQ(text_of(ActivationBundleV1::to_value(*bundle)), json::write_compact(sparse));
}

}  // namespace
}  // namespace varnel::schemas::test
