// The parts of an activation candidate: target, configuration and policy; charter, interpretation and
// enforcement plan; capability snapshot and status with their coordinates; runtime dependencies and
// catalogs. Each is read in both forms, checked and written back as an object in declared order.

#include <gtest/gtest.h>

#include <string>

#include "schemas/activation/candidate_capability.h"
#include "schemas/activation/candidate_charter_interpretation_plan.h"
#include "schemas/activation/candidate_runtime_dependencies_catalogs.h"
#include "schemas/activation/candidate_target_configuration_policy.h"
#include "schemas/activation/identifier_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Drives the small records of an activation candidate through tables of edits: a row changes
// members of the part's JSON fixture and gives the exact message the read must fail with, or
// "<ok>". The two helpers below add what the parts have in common: the rows of identifier members,
// and the refusals and round trip of both forms. Rows with two mistakes fix which one is reported,
// and so pin the order of the steps inside a reader.
const std::string kUpper = "A" + std::string(63, 'a');
// Begins both the fixture names and the struct names in the expected messages. The record type is
// a separate template argument, so a call has to pair it with the matching short name.
const std::string kPart = "ActivationCandidateV1__ActivationCandidate";

// The fixture of part `name` reads in its array form, is refused one element short, one too many and as
// any other JSON type, and is written back as itself.
template <class R>
void expect_forms(const std::string& name, const std::string& expecting) {
  // Objects and arrays are not in this list because the record reads from both; the four texts
  // cover the other JSON types.
  expect_whole_value_refusals<R>(kPart + name, expecting, {"null", R"("x")", "7", "true"});
  // The element count comes from the fixture's own members, so the fixture has to hold every
  // member of the record, nullable ones included.
  EXPECT_EQ(message_of(R::read_from_value(J("[]"))),
            "invalid length 0, expected " + expecting + msg::with_elements("", fixture_elements(kPart + name).size()));
  expect_written_as_fixture<R>(kPart + name);
}

// Runs the shared identifier rows against one member of the part, where `min` is the shortest
// accepted length. With 3, "abb" passes and "aa" is too short. With 1 the extra short rows are not
// generated, because one character less is the empty text that the first row already covers.
template <class R>
void expect_identifier(const std::string& name, std::string_view member, int min) {
  expect_edit_cases<R>(kPart + name, identifier_cases(member, min));
}

TEST(ActivationCandidateParts, TargetConfigurationPolicy) {
  using Target = ActivationCandidateV1_ActivationCandidateTarget;
  using Configuration = ActivationCandidateV1_ActivationCandidateConfiguration;
  using Policy = ActivationCandidateV1_ActivationCandidatePolicy;
  for (std::string_view id : {"organization_id", "system_id", "environment_id"})
    expect_identifier<Target>("Target", id, 1);
  expect_identifier<Configuration>("Configuration", "revision_id", 3);
  expect_identifier<Configuration>("Configuration", "config_signer_trust_domain_id", 1);
  expect_identifier<Policy>("Policy", "policy_id", 3);

  // Two empty identifiers report organization_id, the one declared first. An empty identifier
  // beside a malformed digest reports the digest, because digests are judged while members are
  // read and lengths after that. kUpper has the right 64 characters and fails on its one capital.
  expect_edit_cases<Target>(
      kPart + "Target",
      {
          {{{"organization_id", text("")}, {"environment_id", text("")}}, "organization_id violates min_length"},
          {{{"organization_id", text("")}, {"target_fingerprint_sha256", text(kUpper)}},
           "value \"" + kUpper + "\"" + kDigest},
          {{{"target_fingerprint_sha256", text(std::string(63, 'a'))}},
           "value \"" + std::string(63, 'a') + "\"" + kDigest},
          {{{"target_fingerprint_sha256", text("sha256:" + std::string(64, 'a'))}},
           "value \"sha256:" + std::string(64, 'a') + "\"" + kDigest},
          {{{"target_fingerprint_sha256", J("null")}}, "invalid type: null, expected a string"},
          {{{"system_id", J("7")}}, "invalid type: number, expected a string"},
          {{{"tenant", text("t")}},
           "unknown field `tenant`, expected one of `organization_id`, `system_id`, `environment_id`, "
           "`target_fingerprint_sha256`"},
      });
  // Missing members are reported in declared order, but other read errors follow the order of the
  // input. In the second row the bad digest stands before the added `zz` and is reported. In the
  // third, removing config_revision_sha256 and setting it again places it after `zz`, so the
  // unknown field is met first.
  expect_edit_cases<Configuration>(
      kPart + "Configuration",
      {
          {{{"raw_config_hash", removed}, {"effective_config_hash", removed}}, "missing field `raw_config_hash`"},
          {{{"config_revision_sha256", text("x")}, {"zz", J("1")}}, R"(value "x")" + kDigest},
          {{{"zz", J("1")}, {"config_revision_sha256", removed}, {"config_revision_sha256", text("x")}},
           "unknown field `zz`, expected one of `revision_id`, `config_revision_sha256`, `raw_config_hash`, "
           "`effective_config_hash`, `config_signer_trust_domain_id`, `config_signer_trust_manifest_sha256`"},
      });
  // A value of the wrong shape fails in the first step, reading, and its message names the
  // Unchecked struct rather than the record type.
  expect_forms<Target>("Target", "struct " + kPart + "TargetUnchecked");
  expect_forms<Configuration>("Configuration", "struct " + kPart + "ConfigurationUnchecked");
  expect_forms<Policy>("Policy", "struct " + kPart + "PolicyUnchecked");
}

TEST(ActivationCandidateParts, CharterInterpretationEnforcementPlan) {
  using Charter = ActivationCandidateV1_ActivationCandidateCharter;
  using Interpretation = ActivationCandidateV1_ActivationCandidateInterpretation;
  using Plan = ActivationCandidateV1_ActivationCandidateEnforcementPlan;
  // The charter's and the interpretation's messages are the same words: they name the member alone.
  expect_identifier<Charter>("Charter", "version_id", 3);
  expect_identifier<Interpretation>("Interpretation", "version_id", 3);
  expect_identifier<Plan>("EnforcementPlan", "plan_id", 3);

  // "ab" is one character short of the minimum, yet the digest error wins since it arises during
  // reading. With both members removed, version_id is reported although the edits name it second.
  expect_edit_cases<Charter>(
      kPart + "Charter",
      {
          {{{"version_id", text("ab")}, {"charter_version_sha256", text(kUpper)}},
           "value \"" + kUpper + "\"" + kDigest},
          {{{"version_id", J("5")}}, "invalid type: number, expected a string"},
          {{{"charter_version_sha256", removed}}, "missing field `charter_version_sha256`"},
          {{{"charter_version_sha256", removed}, {"version_id", removed}}, "missing field `version_id`"},
          {{{"id", text("x")}}, "unknown field `id`, expected `version_id` or `charter_version_sha256`"},
      });
  expect_edit_cases<Interpretation>(
      kPart + "Interpretation", {{{{"interpretation_sha256", J("null")}}, "invalid type: null, expected a string"}});
  expect_edit_cases<Plan>(
      kPart + "EnforcementPlan",
      {{{{"plan_id", removed}, {"resolved_enforcement_plan_sha256", removed}}, "missing field `plan_id`"},
       {{{"resolved_enforcement_plan_sha256", removed}}, "missing field `resolved_enforcement_plan_sha256`"}});
  expect_forms<Charter>("Charter", "struct " + kPart + "CharterUnchecked");
  expect_forms<Interpretation>("Interpretation", "struct " + kPart + "InterpretationUnchecked");
  expect_forms<Plan>("EnforcementPlan", "struct " + kPart + "EnforcementPlanUnchecked");
}

TEST(ActivationCandidateParts, CapabilitySnapshotAndStatus) {
  using Snapshot = ActivationCandidateV1_ActivationCandidateCapabilitySnapshot;
  using Status = ActivationCandidateV1_ActivationCandidateCapabilityStatus;
  const json::Value kNull;
  expect_identifier<Snapshot>("CapabilitySnapshot", "snapshot_id", 3);
  expect_identifier<Status>("CapabilityStatus", "trust_domain_id", 1);

  const std::string kCoordinate = "struct " + kPart + "CapabilityCoordinate";
  // The coordinate may be null but must be present. An array that is too short and one that is too
  // long get different messages. A dotted path edits a member inside the nested object. Its
  // numbers are decimal strings: 18446744073709551615, the largest u64, is accepted, one more is
  // refused, and "07" fails on its leading zero.
  expect_edit_cases<Snapshot>(
      kPart + "CapabilitySnapshot",
      {
          {{{"coordinate", kNull}}, "<ok>"},  // whether the candidate allows it is the candidate's check
          {{{"coordinate", removed}}, "missing field `coordinate`"},
          {{{"coordinate", J("{}")}}, "missing field `issuer_epoch`"},
          {{{"coordinate", J(R"(["0","18446744073709551615"])")}}, "<ok>"},
          {{{"coordinate", J(R"(["7"])")}}, "invalid length 1, expected " + kCoordinate + " with 2 elements"},
          {{{"coordinate", J(R"(["7","4","2"])")}}, "invalid length 3, expected fewer elements in array"},
          {{{"coordinate", text("7/42")}}, R"(invalid type: string "7/42", expected )" + kCoordinate},
          {{{"coordinate.issuer_epoch", J("7")}}, "invalid type: number, expected a string"},
          {{{"coordinate.issuer_epoch", text("07")}}, R"(value "07")" + kU64},
          {{{"coordinate.snapshot_sequence", text("18446744073709551616")}}, R"(value "18446744073709551616")" + kU64},
      });

  const std::string kStatusCoordinate = "struct " + kPart + "CapabilityStatusCoordinate";
  const std::string kTimestamp =
      R"( does not match ADR-0004 regex ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
  // The recovery authorization stands outside the all-or-none group, so it may be null on its own.
  // The group is checked after the single members: an empty trust_domain_id together with a null
  // valid_until reports the length. The timestamp is matched by shape and not by calendar, so
  // month 13 and hour 99 pass.
  expect_edit_cases<Status>(
      kPart + "CapabilityStatus",
      {
          // The statement, its coordinate and its expiry: all three or none.
          {{{"statement_sha256", kNull}, {"coordinate", kNull}, {"valid_until", kNull}}, "<ok>"},
          {{{"statement_sha256", kNull},
            {"coordinate", kNull},
            {"valid_until", kNull},
            {"recovery_authorization_sha256", kNull}},
           "<ok>"},
          {{{"recovery_authorization_sha256", kNull}}, "<ok>"},
          {{{"valid_until", kNull}}, kSameNullness},
          {{{"statement_sha256", kNull}}, kSameNullness},
          {{{"coordinate", kNull}, {"valid_until", kNull}}, kSameNullness},
          {{{"trust_domain_id", text("")}, {"valid_until", kNull}}, "trust_domain_id violates min_length"},
          {{{"statement_sha256", removed}, {"knowledge", removed}}, "missing field `statement_sha256`"},
          {{{"knowledge", text("LIVE")}}, R"(value "LIVE" must equal pinned literal "live")"},
          {{{"knowledge", text("live ")}}, R"(value "live " must equal pinned literal "live")"},
          {{{"knowledge", kNull}}, "invalid type: null, expected a string"},
          {{{"valid_until", text("2024-05-02T00:00:00Z")}}, R"(iso_micros value "2024-05-02T00:00:00Z")" + kTimestamp},
          {{{"valid_until", text("2024-13-02T99:00:00.000000Z")}}, "<ok>"},
          {{{"coordinate", J(R"(["1"])")}}, "invalid length 1, expected " + kStatusCoordinate + " with 2 elements"},
          {{{"coordinate", J("[]")}}, "invalid length 0, expected " + kStatusCoordinate + " with 2 elements"},
          {{{"coordinate", J("true")}}, "invalid type: boolean `true`, expected " + kStatusCoordinate},
          {{{"coordinate", J(R"({"issuer_epoch":"1","snapshot_sequence":"2"})")}},
           "unknown field `snapshot_sequence`, expected `issuer_epoch` or `status_epoch`"},
      });

  expect_forms<Snapshot>("CapabilitySnapshot", "struct " + kPart + "CapabilitySnapshotUnchecked");
  expect_forms<Status>("CapabilityStatus", "struct " + kPart + "CapabilityStatusUnchecked");
  // The coordinates are also read alone, as whole values. They are separate types: the last row
  // above shows that the status coordinate refuses an object with snapshot_sequence.
  expect_forms<ActivationCandidateV1_ActivationCandidateCapabilityCoordinate>("CapabilityCoordinate", kCoordinate);
  expect_forms<ActivationCandidateV1_ActivationCandidateCapabilityStatusCoordinate>("CapabilityStatusCoordinate",
                                                                                    kStatusCoordinate);

  // Absent values are written as null, never left out.
  auto status = Status::read_from_value(
      edited(record_fixture(kPart + "CapabilityStatus"), {{"statement_sha256", kNull},
                                                          {"coordinate", kNull},
                                                          {"valid_until", kNull},
                                                          {"recovery_authorization_sha256", kNull}}));
  // Stops the test on a failed read, since the next statement dereferences the result.
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(text_of(Status::to_value(*status)),
            R"({"trust_domain_id":"acme.capabilities","issuer_manifest_sha256":")" + repeated("14", 32) +
                R"(","recovery_authorization_sha256":null,"statement_sha256":null,"coordinate":null,)"
                R"("valid_until":null,"knowledge":"live"})");
}

TEST(ActivationCandidateParts, RuntimeDependenciesAndCatalogs) {
  using Dependencies = ActivationCandidateV1_ActivationCandidateRuntimeDependencies;
  using Catalogs = ActivationCandidateV1_ActivationCandidateCatalogs;
  // The generator's id and version are pinned literals compared exactly, so the shared identifier
  // rows do not apply to them: a shortened version, a trailing space or a change of case is
  // refused.
  expect_edit_cases<Dependencies>(
      kPart + "RuntimeDependencies",
      {
          {{{"predicate_set_sha256", text(kUpper)}}, "value \"" + kUpper + "\"" + kDigest},
          {{{"generator_content_sha256", J("null")}}, "invalid type: null, expected a string"},
          {{{"generator_version", text("1.0")}}, R"(value "1.0" must equal pinned literal "1.0.0")"},
          {{{"generator_version", text("1.0.0 ")}}, R"(value "1.0.0 " must equal pinned literal "1.0.0")"},
          {{{"generator_id", text("CTE-RUNTIME-DEPENDENCY-PREDICATE-COMPILER")}},
           R"(value "CTE-RUNTIME-DEPENDENCY-PREDICATE-COMPILER" must equal pinned literal )"
           R"("cte-runtime-dependency-predicate-compiler")"},
          {{{"generator_id", J("1")}}, "invalid type: number, expected a string"},
      });
  expect_edit_cases<Catalogs>(
      kPart + "Catalogs",
      {
          {{{"model_sha256", removed}, {"schema_bundle_sha256", removed}}, "missing field `model_sha256`"},
          {{{"control_sha256", text("x")}, {"zz", J("1")}}, R"(value "x")" + kDigest},
          {{{"drift_recipe_sha256", J("7")}}, "invalid type: number, expected a string"},
      });
  // These two expected names carry no Unchecked suffix, unlike those of the target or the charter;
  // adding it would make the expected text wrong.
  expect_forms<Dependencies>("RuntimeDependencies", "struct " + kPart + "RuntimeDependencies");
  expect_forms<Catalogs>("Catalogs", "struct " + kPart + "Catalogs");
}

}  // namespace
}  // namespace varnel::schemas::test
