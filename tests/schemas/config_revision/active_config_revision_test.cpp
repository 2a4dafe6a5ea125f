// The active configuration revision pointer: 36 members, read in both forms, and its 15 checks.

#include <gtest/gtest.h>

#include <string>

#include "schemas/config_revision/active_config_revision_v1.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// The two bytes C3 A9 are one character in UTF-8, so this text has 128 characters in 256 bytes. It
// sits exactly at the limit when characters are counted and far over it when bytes are, so the
// error it draws shows which count is used.
const std::string kTwoBytes128 = repeated("\xc3\xa9", 128);

// This record has no `schema` member, so giving one is refused as an unknown field. The message
// lists the members in declared order, which means that adding, removing or moving a member
// changes this text, the count of 36 and the element index used further down.
TEST(ActiveConfigRevisionV1, Reading) {
  // A default-constructed value is JSON null.
  const json::Value kNull;
  // Some members may be null but not absent: `config_revision_approval_sha256` and
  // `standard_charter_provenance` accept null, yet leaving them out is an error. A nested record
  // is checked while it is being read, so the unsorted grants are reported ahead of both the
  // missing `activated_at` and the empty `environment`. `activated_at` is matched by pattern and
  // not against the calendar, so month 13 passes, while a timestamp without its six fraction
  // digits does not.
  expect_edit_cases<ActiveConfigRevisionV1>(
      "ActiveConfigRevisionV1",
      {
          {{}, "<ok>"},
          {{{"schema", text("varnel.active_config_revision.v1")}},
           "unknown field `schema`, expected one of `system_id_hash`, `environment`, `activation_id`, "
           "`activation_actor_authorization_sha256`, `verified_activation_invocation_sha256`, "
           "`activation_channel_binding_sha256`, `activator_commitment`, `activation_candidate_sha256`, "
           "`activation_bundle_sha256`, `revision_id`, `config_revision_sha256`, `revision_sequence`, "
           "`effective_config_hash`, `raw_config_hash`, `enforcement_config_hash`, "
           "`runtime_dependency_predicate_set_sha256`, `charter_version_sha256`, `interpretation_sha256`, "
           "`capability_snapshot_sha256`, `capability_trust_domain_id`, `capability_issuer_manifest_sha256`, "
           "`capability_issuer_recovery_authorization_sha256`, `capability_status_statement_sha256`, "
           "`capability_status_coordinate`, `entitlement_binding`, `standard_charter_provenance`, "
           "`policy_document_sha256`, `resolved_enforcement_plan_sha256`, `activation_readiness_report_sha256`, "
           "`config_revision_approval_sha256`, `activation_approval_policy_sha256`, "
           "`activation_approval_policy_head_sha256`, `config_signer_trust_domain_id`, "
           "`config_signer_trust_manifest_sha256`, `activated_at`, `lifecycle_event_hash`"},
          {{{"config_revision_approval_sha256", kNull}}, "<ok>"},
          {{{"config_revision_approval_sha256", removed}}, "missing field `config_revision_approval_sha256`"},
          {{{"capability_issuer_recovery_authorization_sha256", removed}},
           "missing field `capability_issuer_recovery_authorization_sha256`"},
          {{{"standard_charter_provenance", kNull}}, "<ok>"},
          {{{"standard_charter_provenance", removed}}, "missing field `standard_charter_provenance`"},
          {{{"capability_status_coordinate", kNull}},
           "invalid type: null, expected struct CapabilityStatusCoordinateV1"},
          {{{"entitlement_binding", kNull}}, "invalid type: null, expected struct EntitlementBindingV1Unchecked"},
          {{{"entitlement_binding.selected_grants.1.grant_id", text("zz-grant")},
            {"activated_at", removed},
            {"environment", text("")}},
           "selected_grants must be sorted"},
          {{{"revision_sequence", J("42")}}, "invalid type: number, expected a string"},
          {{{"activated_at", text("2024-13-45T99:99:99.000000Z")}}, "<ok>"},
          {{{"activated_at", text("2024-05-01T10:15:00Z")}},
           R"(iso_micros value "2024-05-01T10:15:00Z" does not match ADR-0004 regex )"
           R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)"},
          {{{"activated_at", J("1")}}, "invalid type: number, expected a string"},
          {{{"lifecycle_event_hash", text("x")}}, R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},
      });

  const json::Value object = record_fixture("ActiveConfigRevisionV1");
  json::Array elements = fixture_elements("ActiveConfigRevisionV1");
  // Guards the fixed index used below: with another number of members, element 29 might no longer
  // be the one meant.
  ASSERT_EQ(elements.size(), 36u);
  expect_whole_value_refusals<ActiveConfigRevisionV1>("ActiveConfigRevisionV1",
                                                      "struct ActiveConfigRevisionV1Unchecked", {R"("pointer")", "5"});

  // Object and array forms give equal pointers; the written form keeps every member, nulls included.
  auto from_object =
      ActiveConfigRevisionV1::read_from_value(edited(object, {{"config_revision_approval_sha256", kNull}}));
  // Counting from 0 in declared order, element 29 is `config_revision_approval_sha256`, the member
  // set to null in the object form above. Both inputs therefore describe the same pointer.
  elements[29] = kNull;
  auto from_array = ActiveConfigRevisionV1::read_from_value(json::Value::array(elements));
  // Both results must hold a value before they are dereferenced for the comparison.
  ASSERT_TRUE(from_object && from_array);
  EXPECT_TRUE(*from_object == *from_array);
  // The null is written out, whereas the evidence payload drops its null members. Here it has to
  // stay, because reading refuses a pointer in which this member is missing.
  EXPECT_EQ(text_of(ActiveConfigRevisionV1::to_value(*from_object)),
            json::write_compact(edited(object, {{"config_revision_approval_sha256", kNull}})));
}

// Here the members are well formed and the record's own checks decide. They follow the declared
// order: in the last case `environment` is reported before `config_signer_trust_domain_id`,
// although the edits come the other way round.
TEST(ActiveConfigRevisionV1, Checks) {
  // `revision_id` needs at least four characters starting with lowercase "cr_": "cr_" alone is one
  // short, "cr_1" and "cr__" pass, and a prefix further in, as in "xcr_abc", does not count. With
  // 126 more characters the length is 3 + 126 = 129, one over the limit. `activation_id` also
  // starts at four characters, while one is enough for `environment`. The 128 two-byte characters
  // get past the length limit and fail on the character class, so lengths are counted in
  // characters.
  expect_edit_cases<ActiveConfigRevisionV1>(
      "ActiveConfigRevisionV1",
      {
          {{{"revision_id", text("cr_")}}, "revision_id violates min_length"},
          {{{"revision_id", text("cr_1")}}, "<ok>"},
          {{{"revision_id", text("cr__")}}, "<ok>"},
          {{{"revision_id", text("CR_abc")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("cr-abc")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("xcr_abc")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("cr_a bc")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("cr_" + std::string(126, 'r'))}}, "revision_id violates max_length"},
          {{{"activation_id", text("act")}}, "activation_id violates min_length"},
          {{{"activation_id", text("actx")}}, "<ok>"},
          {{{"activation_id", text("1act")}}, "activation_id violates character_class identifier"},
          {{{"environment", text("")}}, "environment violates min_length"},
          {{{"environment", text("p")}}, "<ok>"},
          {{{"environment", text("p q")}}, "environment violates character_class identifier"},
          {{{"environment", text("p/q")}}, "environment violates character_class identifier"},
          {{{"environment", text(std::string(128, 'e'))}}, "<ok>"},
          {{{"environment", text(std::string(129, 'e'))}}, "environment violates max_length"},
          {{{"environment", text(kTwoBytes128)}}, "environment violates character_class identifier"},
          {{{"activation_id", text(std::string(129, 'a'))}}, "activation_id violates max_length"},
          {{{"capability_trust_domain_id", text(std::string(129, 'c'))}},
           "capability_trust_domain_id violates max_length"},
          {{{"capability_trust_domain_id", text(kTwoBytes128)}},
           "capability_trust_domain_id violates character_class identifier"},
          {{{"config_signer_trust_domain_id", text(std::string(128, 'c'))}}, "<ok>"},
          {{{"config_signer_trust_domain_id", text(std::string(129, 'c'))}},
           "config_signer_trust_domain_id violates max_length"},
          {{{"config_signer_trust_domain_id", text("")}}, "config_signer_trust_domain_id violates min_length"},
          {{{"config_signer_trust_domain_id", text("")}, {"environment", text("1")}},
           "environment violates character_class identifier"},
      });
}

}  // namespace
}  // namespace varnel::schemas::test
