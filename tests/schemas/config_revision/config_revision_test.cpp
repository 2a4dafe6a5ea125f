// The configuration revision: its 59 members in both forms, its validation and its written form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/config_revision/config_revision_v1.h"
#include "schemas/edit_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Checks the revision record from reading through validation to writing. Most rows edit a complete
// fixture and expect "<ok>" or one exact message, so a row with several faults also pins which
// check comes first. Members are read and nested records validated in document order, then missing
// members are reported, and the revision's own rules on lengths, characters, joint nullness and
// the list of changes come last. The two helpers below build change entries for the list rules,
// and the final test shows how empty members are written.
json::Value change(const std::string& rule_id, std::optional<int> ordinal = std::nullopt) {
  // Parsed once and shared by the calls. There is no `instance_ordinal` in it, so an entry built
  // without an ordinal reads as none.
  static const json::Value kChange =
      J(R"({"rule_id":"","operation":"add","authority":"runtime_owned","value_kind":"url",)"
        R"("apply_mode":"restart","evidence_impact":"enforcement","baseline_impact":"all"})");
  // Works on a copy; setting members on the shared template would leak into later entries.
  json::Value c = kChange;
  c.set("rule_id", text(rule_id));
  // The ordinal is added only when given, so `change("r")` and `change("r", 0)` are different
  // entries. It is not in its declared place here, which the object form allows.
  if (ordinal) c.set("instance_ordinal", json::Value::integer(*ordinal));
  return c;
}
json::Value changes(std::vector<json::Value> list) { return json::Value::array(std::move(list)); }

// Covers errors found while the document is being read, where the first one met in document order
// decides. In the row with `Schema`, `created_at` is removed and added again so that its bad value
// stands after the undeclared name; the unknown field is therefore reported. Names are
// case-sensitive. With both `target` and `revision_id` missing, the one declared earlier is named.
TEST(ConfigRevisionV1, Reading) {
  // Timestamps are checked for shape alone: six fraction digits are required, but month 13 and
  // hour 99 pass. A sequence is a canonical u64 string, so "042", "-42" and 2^64 are refused. Null
  // is a matter of the single member: `observed_volume_basis_sha256` takes it,
  // `control_catalog_sha256` does not. `origin` and `reason_code.value` have separate sets of
  // names, and "recovery" belongs to the second only. An empty `entitlement_trust_domain_id` wins
  // over an empty `revision_id`, because the nested record is validated as it is read and the
  // revision's own rules run later.
  expect_edit_cases<ConfigRevisionV1>(
      "ConfigRevisionV1",
      {
          {{}, "<ok>"},
          {{{"runtime_configuration_sha256", removed}}, "<ok>"},
          {{{"runtime_configuration_sha256", J("null")}}, "<ok>"},
          {{{"target", removed}, {"revision_id", removed}}, "missing field `revision_id`"},
          {{{"Schema", J("1")}, {"created_at", removed}, {"created_at", J("1")}},
           "unknown field `Schema`, expected one of `schema`, `revision_id`, `config_revision_sha256`, "
           "`revision_sequence`, `target`, `system_id_hash`, `environment`, `charter_version_id`, "
           "`charter_version_sha256`, `interpretation_id`, `interpretation_sha256`, `capability_snapshot_sha256`, "
           "`capability_trust_domain_id`, `capability_issuer_manifest_sha256`, "
           "`capability_issuer_recovery_authorization_sha256`, `capability_status_statement_sha256_at_seal`, "
           "`capability_status_coordinate_at_seal`, `control_catalog_sha256`, `drift_recipe_catalog_sha256`, "
           "`drift_detector_catalog_sha256`, `observed_volume_basis_sha256`, `window_conversion_rule_sha256`, "
           "`model_catalog_sha256`, `model_pack_manifest_sha256`, `entitlement_binding`, `schema_bundle_sha256`, "
           "`policy_id`, `policy_document_sha256`, `standard_charter_provenance`, `resolved_enforcement_plan_sha256`, "
           "`activation_approval_policy_sha256`, `activation_approval_policy_head_sha256`, "
           "`base_compiled_config_hash`, `expected_parent_revision_id`, `expected_parent_config_hash`, "
           "`expected_parent_raw_config_hash`, `effective_config_hash`, `raw_config_hash`, `enforcement_config_hash`, "
           "`runtime_configuration_sha256`, `canonicalizer_version`, `path_registry_version`, `path_registry_hash`, "
           "`runtime_dependency_predicate_set_sha256`, `runtime_dependency_predicate_set_generator_id`, "
           "`runtime_dependency_predicate_set_generator_version`, "
           "`runtime_dependency_predicate_set_generator_content_sha256`, `config_signer_trust_domain_id`, "
           "`config_signer_trust_manifest_sha256`, `trust_transition_sha256`, `compilation_provenance_sha256`, "
           "`origin`, `policy_relation`, `changes`, `reason_code`, `actor_commitment`, `created_at`, "
           "`signature_policy_sha256`, `signature_set`"},
          {{{"schema", text("varnel.config_revision.v2")}},
           R"(value "varnel.config_revision.v2" must equal pinned literal "varnel.config_revision.v1")"},
          {{{"canonicalizer_version", J("null")}}, "invalid type: null, expected a string"},
          {{{"canonicalizer_version", text("varnel.toml-jcs.v2")}},
           R"(value "varnel.toml-jcs.v2" must equal pinned literal "varnel.toml-jcs.v1")"},
          {{{"created_at", text("2024-05-01T09:30:00Z")}},
           R"(iso_micros value "2024-05-01T09:30:00Z" does not match ADR-0004 regex )"
           R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)"},
          {{{"created_at", text("2024-13-45T99:99:99.000000Z")}}, "<ok>"},
          {{{"revision_sequence", text("0")}}, "<ok>"},
          {{{"revision_sequence", text("042")}}, R"(value "042" is not a canonical decimal u64 string)"},
          {{{"revision_sequence", text("4.2")}}, R"(value "4.2" is not a canonical decimal u64 string)"},
          {{{"revision_sequence", text("-42")}}, R"(value "-42" is not a canonical decimal u64 string)"},
          {{{"revision_sequence", J("42")}}, "invalid type: number, expected a string"},
          {{{"revision_sequence", text("18446744073709551616")}},
           R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
          {{{"system_id_hash", text(std::string(64, 'A'))}}, "value \"" + std::string(64, 'A') + "\"" + kDigest},
          {{{"observed_volume_basis_sha256", J("null")}}, "<ok>"},
          {{{"control_catalog_sha256", J("null")}}, "invalid type: null, expected a string"},
          {{{"expected_parent_revision_id", J("5")}}, "invalid type: number, expected a string"},
          {{{"origin", text("rollback")}}, "<ok>"},
          {{{"origin", text("recovery")}},
           "unknown variant `recovery`, expected one of `compiled`, `runtime_finalized`, `operator_edit`, `rollback`"},
          {{{"policy_relation", text("loose")}},
           "unknown variant `loose`, expected one of `exact`, `constrained`, `amended`"},
          {{{"reason_code.value", text("recovery")}}, "<ok>"},
          {{{"changes", J("null")}}, "invalid type: null, expected a sequence"},
          {{{"changes.1.instance_ordinal", J("-1")}}, "invalid number"},
          // Nested records are read and validated when met; their messages pass unchanged.
          {{{"entitlement_binding.selected_grants", changes({})}}, "<ok>"},
          {{{"entitlement_binding.entitlement_trust_domain_id", text("")}, {"revision_id", text("")}},
           "entitlement_trust_domain_id violates min_length"},
          {{{"standard_charter_provenance", J("null")}}, "<ok>"},
          {{{"standard_charter_provenance", text("p")}},
           R"(invalid type: string "p", expected struct StandardCharterProvenanceV1Unchecked)"},
          {{{"standard_charter_provenance.package_id", text("")}}, "package_id violates min_length"},
          {{{"capability_status_coordinate_at_seal", J("7")}},
           "invalid type: number, expected struct CapabilityStatusCoordinateV1"},
          {{{"signature_set.signatures", J("[]")}}, "list must contain at least one item"},
      });

  // Values that are neither an object nor an array are refused as a whole, with the name that has
  // the `Unchecked` suffix in the message.
  expect_whole_value_refusals<ConfigRevisionV1>("ConfigRevisionV1", "struct ConfigRevisionV1Unchecked",
                                                {R"("revision")", "1", "false", "null"});
  // Takes the array by value, so callers can pass a temporary or a copy of the full list.
  const auto read = [](json::Array a) {
    return message_of(ConfigRevisionV1::read_from_value(json::Value::array(std::move(a))));
  };
  const json::Array all = fixture_elements("ConfigRevisionV1");
  // The positions used below rest on this count, and the copy below is indexed at 39, so a
  // different size stops the test.
  ASSERT_EQ(all.size(), 59u);
  const std::string kShort = ", expected struct ConfigRevisionV1Unchecked with 59 elements";
  // Element 0 is required, so the empty array fails at once with length 0.
  EXPECT_EQ(read({}), "invalid length 0" + kShort);
  // Thirty-nine elements fill positions 0 to 38. Position 39 is `runtime_configuration_sha256`,
  // which may be absent, so the first required gap is position 40 and that number is reported.
  EXPECT_EQ(read({all.begin(), all.begin() + 39}), "invalid length 40" + kShort);  // only element 39 may be missing
  json::Array runtime_null = all;
  // A default value is null. In the array form null keeps the place of the member, so the elements
  // after it stay aligned.
  runtime_null[39] = json::Value();
  EXPECT_EQ(read(runtime_null), "<ok>");
}

// Covers the rules applied to a revision whose members have all been read. They run in a fixed
// order and stop at the first failure: a `revision_id` that is too short hides a list of changes
// that is out of order. The rows come in the order of text limits, joint nullness and then the
// list.
TEST(ConfigRevisionV1, Validation) {
  // Used for the joint nullness rows. The three expected parent members form one group; the status
  // statement, the status coordinate and the entitlement binding form another. Nulling one or two
  // of a group gives `kSameNullness`, nulling all three passes.
  const json::Value kNull;
  // Rule ids that are both numbers are ordered by value: "9" comes before "10", though plain text
  // order would reverse them. "1.10" before "1.5" is in order as decimals, so dotted parts are not
  // compared as separate integers. Other ids go by character, "B" before "a" and "ab" before
  // "abc". "-0.0" must precede "0.0". Entries with the same id may stand in any ordinal order, but
  // an exact repeat is refused even when another entry lies between. The order check runs before
  // the uniqueness check, so s, r, r is reported as unsorted.
  expect_edit_cases<ConfigRevisionV1>(
      "ConfigRevisionV1",
      {
          {{{"revision_id", text("cr_")}}, "revision_id violates min_length"},
          {{{"revision_id", text("cr_a")}}, "<ok>"},
          {{{"revision_id", text("cr_a b")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("xr_abc")}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("cr_" + kE)}}, "revision_id violates character_class config_revision_id"},
          {{{"revision_id", text("cr_" + std::string(126, 'a'))}}, "revision_id violates max_length"},
          {{{"environment", text(std::string(128, 'e'))}}, "<ok>"},
          {{{"environment", text(std::string(129, 'e'))}}, "environment violates max_length"},
          {{{"environment", text(repeated(kE, 128))}}, "environment violates character_class identifier"},
          {{{"environment", text("1prod")}}, "environment violates character_class identifier"},
          {{{"environment", text("p1-.:_")}}, "<ok>"},
          {{{"charter_version_id", text("ch")}}, "charter_version_id violates min_length"},
          {{{"interpretation_id", text("ci_a")}}, "<ok>"},
          {{{"interpretation_id", text("cr_a")}},
           "interpretation_id violates character_class charter_interpretation_id"},
          {{{"capability_trust_domain_id", text("")}}, "capability_trust_domain_id violates min_length"},
          {{{"policy_id", text("po")}}, "policy_id violates min_length"},
          {{{"policy_id", text("pol")}}, "<ok>"},
          {{{"path_registry_version", text("1.0.0+build_7")}}, "<ok>"},
          {{{"path_registry_version", text("v1")}}, "path_registry_version violates character_class version"},
          {{{"path_registry_version", text(std::string(65, '1'))}}, "path_registry_version violates max_length"},
          {{{"runtime_dependency_predicate_set_generator_id", text("-g")}},
           "runtime_dependency_predicate_set_generator_id violates character_class identifier"},
          {{{"runtime_dependency_predicate_set_generator_version", text("")}},
           "runtime_dependency_predicate_set_generator_version violates min_length"},
          {{{"config_signer_trust_domain_id", text(std::string(129, 'c'))}},
           "config_signer_trust_domain_id violates max_length"},
          {{{"expected_parent_revision_id", text("cr_")}}, "expected_parent_revision_id violates min_length"},
          {{{"expected_parent_revision_id", text("parent")}},
           "expected_parent_revision_id violates character_class config_revision_id"},
          // The expected parent: all three null or none.
          {{{"expected_parent_revision_id", kNull},
            {"expected_parent_config_hash", kNull},
            {"expected_parent_raw_config_hash", kNull}},
           "<ok>"},
          {{{"expected_parent_revision_id", kNull}}, kSameNullness},
          {{{"expected_parent_revision_id", kNull}, {"expected_parent_config_hash", kNull}}, kSameNullness},
          {{{"expected_parent_raw_config_hash", kNull}}, kSameNullness},
          // The capability status at seal, with the entitlement binding.
          {{{"capability_status_statement_sha256_at_seal", kNull},
            {"capability_status_coordinate_at_seal", kNull},
            {"entitlement_binding", kNull}},
           "<ok>"},
          {{{"capability_status_statement_sha256_at_seal", kNull}, {"capability_status_coordinate_at_seal", kNull}},
           kSameNullness},
          {{{"entitlement_binding", kNull}}, kSameNullness},
          // The first failing check decides.
          {{{"revision_id", text("cr_")}, {"changes", changes({change("b"), change("a")})}},
           "revision_id violates min_length"},
          // The changes: at most 4096, ordered by `rule_id`, unique as whole entries.
          {{{"changes", changes({})}}, "<ok>"},
          {{{"changes", changes({change("b"), change("a")})}}, "changes must be sorted"},
          {{{"changes", changes({change("B"), change("a")})}}, "<ok>"},
          {{{"changes", changes({change("ab"), change("abc")})}}, "<ok>"},
          {{{"changes", changes({change("9"), change("10")})}}, "<ok>"},
          {{{"changes", changes({change("10"), change("9")})}}, "changes must be sorted"},
          {{{"changes", changes({change("1.10"), change("1.5")})}}, "<ok>"},
          {{{"changes", changes({change("-0.0"), change("0.0")})}}, "<ok>"},
          {{{"changes", changes({change("0.0"), change("-0.0")})}}, "changes must be sorted"},
          {{{"changes", changes({change("r", 2), change("r", 1)})}}, "<ok>"},
          {{{"changes", changes({change("r", 1), change("r", 1)})}}, "changes must be unique"},
          {{{"changes", changes({change("r"), change("r", 1), change("r")})}}, "changes must be unique"},
          {{{"changes", changes({change("r"), change("r", 0)})}}, "<ok>"},
          {{{"changes", changes({change("s"), change("r"), change("r")})}}, "changes must be sorted"},
      });

  // 4096 changes pass the size check; 4097 fail it, though also out of order and repeated.
  std::vector<json::Value> many(4096, change("r", 1));
  // Distinct ordinals 0 to 4095 make the entries unique, while the shared `rule_id` keeps them in
  // order, so size is the one limit this list touches.
  for (std::size_t i = 0; i < many.size(); ++i) many[i].set("instance_ordinal", json::Value::unsigned_integer(i));
  expect_edit_cases<ConfigRevisionV1>("ConfigRevisionV1", {{{{"changes", changes(many)}}, "<ok>"}});
  // "a" after "r" breaks the order and the second "a" is a repeat. The two bring the list to 4098
  // entries.
  many.push_back(change("a"));
  many.push_back(change("a"));
  // Getting `max_items` here shows that the size is checked before order and uniqueness; moving it
  // behind them would change the message.
  expect_edit_cases<ConfigRevisionV1>("ConfigRevisionV1",
                                      {{{{"changes", changes(many)}}, "changes violates max_items"}});
}

// Null and absent are different things in the written form, and the self-hash is computed over
// that form, so changing how one empty member is written would change the digests of the revisions
// concerned.
TEST(ConfigRevisionV1, WrittenForm) {
  // The full fixture has to come back as it was read, which fixes names, order and values for a
  // record with its optional parts filled in.
  expect_written_as_fixture<ConfigRevisionV1>("ConfigRevisionV1");

  // None is written as null, except `runtime_configuration_sha256` (and a change's ordinal), left out.
  const json::Value kNull;
  // The nulls respect the joint rules: the three parent members go together, and so do the two
  // status members and the entitlement binding. Leaving one of them set would make the read fail.
  // The two changes share a `rule_id` and differ in having ordinal 0 or none, which keeps them
  // unique.
  auto sparse = ConfigRevisionV1::read_from_value(
      edited(record_fixture("ConfigRevisionV1"), {{"runtime_configuration_sha256", kNull},
                                                  {"expected_parent_revision_id", kNull},
                                                  {"expected_parent_config_hash", kNull},
                                                  {"expected_parent_raw_config_hash", kNull},
                                                  {"capability_status_statement_sha256_at_seal", kNull},
                                                  {"capability_status_coordinate_at_seal", kNull},
                                                  {"entitlement_binding", kNull},
                                                  {"standard_charter_provenance", kNull},
                                                  {"model_pack_manifest_sha256", kNull},
                                                  {"changes", changes({change("r", 0), change("r")})}}));
  // The error text is streamed because a failure here is most likely a validation message, and
  // `sparse` is dereferenced next.
  ASSERT_TRUE(sparse) << sparse.error();
  const Written form = ConfigRevisionV1::to_value(*sparse);
  ASSERT_TRUE(form);
  // 59 members less the one that is left out; the other empty members still count.
  EXPECT_EQ(form->as_object().size(), 58u);
  EXPECT_EQ(form->find("runtime_configuration_sha256"), nullptr);
  // Eight of these eleven were set to null above. The remaining three, the recovery authorization,
  // the observed volume basis and the trust transition, were not edited, so they are null in the
  // fixture already.
  for (std::string_view name :
       {"capability_issuer_recovery_authorization_sha256", "capability_status_statement_sha256_at_seal",
        "capability_status_coordinate_at_seal", "observed_volume_basis_sha256", "model_pack_manifest_sha256",
        "entitlement_binding", "standard_charter_provenance", "expected_parent_revision_id",
        "expected_parent_config_hash", "expected_parent_raw_config_hash", "trust_transition_sha256"}) {
    // `find` returns a null pointer for an absent member, so this check tells absent from null and
    // guards the dereference that follows.
    ASSERT_NE(form->find(name), nullptr) << name;
    EXPECT_TRUE(form->find(name)->is_null()) << name;
  }
  // Ordinal 0 is written and none is left out. The ordinal also moves to its declared place after
  // `rule_id`, although `change` added it last, and the list keeps the order in which it was
  // given.
  EXPECT_EQ(json::write_compact(*form->find("changes")),
            R"([{"rule_id":"r","instance_ordinal":0,"operation":"add","authority":"runtime_owned","value_kind":"url",)"
            R"("apply_mode":"restart","evidence_impact":"enforcement","baseline_impact":"all"},)"
            R"({"rule_id":"r","operation":"add","authority":"runtime_owned","value_kind":"url",)"
            R"("apply_mode":"restart","evidence_impact":"enforcement","baseline_impact":"all"}])");
  // The sequence is written as a quoted string, the form in which it is read; a bare 42 would be
  // refused on the next read.
  EXPECT_EQ(json::write_compact(*form->find("revision_sequence")), R"("42")");
}

}  // namespace
}  // namespace varnel::schemas::test
