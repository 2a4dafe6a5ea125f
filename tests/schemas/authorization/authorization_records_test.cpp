// The charter target, governance authorization source, activation actor authorization and standard
// charter provenance records.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/authorization/activation_actor_authorization_v1.h"
#include "schemas/authorization/charter_target_v1.h"
#include "schemas/authorization/governance_authorization_source_v1.h"
#include "schemas/authorization/standard_charter_provenance_v1.h"
#include "schemas/edit_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// The three identifiers are plain strings here: empty text, spaces, slashes and non-ASCII letters
// are accepted. What can fail is the type, the presence or the number of members.
TEST(CharterTargetV1, Reading) {
  // An array must have exactly three elements. Too few is reported with the count expected, too
  // many with a message of its own. When two members are missing, as in the object with just
  // `system_id`, the one declared first is named.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"organization_id":"","system_id":"","environment_id":""})", "<ok>"},
      {R"({"organization_id":"a b/c","system_id":"syst\u00e8me","environment_id":"x"})", "<ok>"},
      {R"(["o","s","e"])", "<ok>"},
      {R"(["o","s"])", "invalid length 2, expected struct CharterTargetV1 with 3 elements"},
      {R"(["o","s","e","x"])", "invalid length 4, expected fewer elements in array"},
      {R"({"organization_id":"o","system_id":"s","environment_id":"e","tenant":"t"})",
       "unknown field `tenant`, expected one of `organization_id`, `system_id`, `environment_id`"},
      {R"({"organization_id":5,"system_id":"s","environment_id":"e"})", "invalid type: number, expected a string"},
      {R"({"organization_id":"o","system_id":null,"environment_id":"e"})", "invalid type: null, expected a string"},
      {R"({"system_id":"s"})", "missing field `organization_id`"},
      {R"("o/s/e")", R"(invalid type: string "o/s/e", expected struct CharterTargetV1)"},
  };
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(message_of(CharterTargetV1::read_from_value(J(json))), expected) << json;

  // Both forms read to the same record, but writing gives the object form, with the members in
  // declared order.
  auto target = CharterTargetV1::read_from_value(J(R"(["o","s","e"])"));
  ASSERT_TRUE(target);
  EXPECT_EQ(text_of(CharterTargetV1::to_value(*target)),
            R"({"organization_id":"o","system_id":"s","environment_id":"e"})");
}

// Two orders decide which error is reported. A bad value is met in document order: in the last
// case `source_kind` is removed and added again, which puts it after `source_sha256`, so the
// digest is refused first. Missing members are looked for afterwards in declared order, so
// `source_kind` is named before `source_version`.
TEST(GovernanceAuthorizationSourceV1, Reading) {
  // `source_version` is a u64 kept as decimal text. 18446744073709551615, which is 2^64 - 1, is
  // the largest value accepted, and one more is refused. A leading zero, a sign, a fraction or an
  // empty text is refused too, so a number has one spelling and equal versions have equal text.
  // The digest takes exactly 64 lowercase hex characters: one capital or a 65th character fails.
  // An enumeration may be given as its name or as an object whose one member has that name and the
  // value null.
  expect_edit_cases<GovernanceAuthorizationSourceV1>(
      "GovernanceAuthorizationSourceV1",
      {
          {{{"source_version", J(R"("0")")}}, "<ok>"},
          {{{"source_version", J(R"("18446744073709551615")")}}, "<ok>"},
          {{{"source_version", J(R"("18446744073709551616")")}}, R"(value "18446744073709551616")" + kU64},
          {{{"source_version", J(R"("042")")}}, R"(value "042")" + kU64},
          {{{"source_version", J(R"("")")}}, R"(value "")" + kU64},
          {{{"source_version", J(R"("+1")")}}, R"(value "+1")" + kU64},
          {{{"source_version", J(R"("-1")")}}, R"(value "-1")" + kU64},
          {{{"source_version", J(R"("1.0")")}}, R"(value "1.0")" + kU64},
          {{{"source_version", J("42")}}, "invalid type: number, expected a string"},
          {{{"source_sha256", text(std::string(63, 'a') + "A")}},
           "value \"" + std::string(63, 'a') + "A\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"source_sha256", text(std::string(65, 'a'))}},
           "value \"" + std::string(65, 'a') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"source_kind", J(R"("Customer_rbac_snapshot")")}},
           "unknown variant `Customer_rbac_snapshot`, expected `customer_rbac_snapshot` or "
           "`local_governance_acl_snapshot`"},
          {{{"source_kind", J(R"({"local_governance_acl_snapshot":null})")}}, "<ok>"},
          {{{"source_kind", J("1")}}, "invalid type: number, expected string or map"},
          {{{"schema", J(R"("varnel.governance_authorization_source.v2")")}},
           R"(value "varnel.governance_authorization_source.v2" must equal pinned literal "varnel.governance_authorization_source.v1")"},
          {{{"source_version", removed}}, "missing field `source_version`"},
          {{{"source_version", removed}, {"source_kind", removed}}, "missing field `source_kind`"},
          {{{"source_kind", J(R"("x")")}, {"source_sha256", J(R"("x")")}},
           "unknown variant `x`, expected `customer_rbac_snapshot` or `local_governance_acl_snapshot`"},
          {{{"source_sha256", J(R"("x")")}, {"source_kind", removed}, {"source_kind", J(R"("x")")}},
           R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},  // the first bad member in the document
      });

  // An enumeration read from its object form is written back as its name.
  auto source = GovernanceAuthorizationSourceV1::read_from_value(edited(
      record_fixture("GovernanceAuthorizationSourceV1"), {{"source_kind", J(R"({"customer_rbac_snapshot":null})")}}));
  ASSERT_TRUE(source);
  // The name is written in place of the object it was read from, and the version stays the string
  // "42" and does not become a number.
  EXPECT_EQ(text_of(GovernanceAuthorizationSourceV1::to_value(*source)),
            R"({"schema":"varnel.governance_authorization_source.v1","source_kind":"customer_rbac_snapshot",)"
            R"("source_version":"42","source_sha256":")" +
                std::string(64, 'a') + R"("})");
}

// Reading comes in two stages. First the members are read, with their types, literals, digests,
// timestamps and nested records; then the record's own checks run in a fixed order:
// `activation_id`, the trust domain, the time window. Cases with two bad members pin this down: a
// malformed timestamp or an empty signature list wins over an empty `activation_id`, and a bad
// trust domain wins over an empty window.
TEST(ActivationActorAuthorizationV1, ReadingAndChecks) {
  const std::string kId = "activation_id violates ";
  const std::string kDomain = "activation_signer_trust_domain_id violates ";
  // The form demands exactly six digits of fraction and a final Z, so "2024-05-01T10:00:00Z" is
  // refused. That fixed width is what lets the window check compare timestamps as text.
  const std::string kTimestamp =
      R"( does not match ADR-0004 regex ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
  // Each identifier is tested for minimum length, then maximum length, then character class, and
  // lengths count characters, not bytes. Four two-byte characters thus pass the minimum of 4 and
  // fail on the class, while 129 of them fail on the maximum first. An identifier cannot start
  // with a digit, hyphen or underscore; later on, colon, dot, hyphen and underscore are fine, but
  // slash, space and plus are not. The window check is strict: with the fixture's end at
  // 11:00:00.000000, a start at that instant fails and one a microsecond earlier passes.
  // Timestamps are matched by pattern, so month 13 is accepted.
  expect_edit_cases<ActivationActorAuthorizationV1>(
      "ActivationActorAuthorizationV1",
      {
          {{}, "<ok>"},
          {{{"activation_id", J(R"("act")")}}, kId + "min_length"},
          {{{"activation_id", J(R"("actx")")}}, "<ok>"},
          {{{"activation_id", text(std::string(128, 'a'))}}, "<ok>"},
          {{{"activation_id", text(std::string(129, 'a'))}}, kId + "max_length"},
          {{{"activation_id", text("1act")}}, kId + "character_class identifier"},
          {{{"activation_id", text("-act")}}, kId + "character_class identifier"},
          {{{"activation_id", text("_act")}}, kId + "character_class identifier"},
          {{{"activation_id", text("a1:b.c-d_e")}}, "<ok>"},
          {{{"activation_id", text("act/1")}}, kId + "character_class identifier"},
          {{{"activation_id", text("act 1")}}, kId + "character_class identifier"},
          {{{"activation_id", text("act+1")}}, kId + "character_class identifier"},
          {{{"activation_id", text(repeated(kE, 3))}}, kId + "min_length"},  // six bytes, three characters
          {{{"activation_id", text(repeated(kE, 4))}}, kId + "character_class identifier"},
          {{{"activation_id", text(repeated(kE, 129))}}, kId + "max_length"},
          {{{"activation_signer_trust_domain_id", text("")}}, kDomain + "min_length"},
          {{{"activation_signer_trust_domain_id", text("a")}}, "<ok>"},
          {{{"activation_signer_trust_domain_id", text(std::string(129, 'a'))}}, kDomain + "max_length"},
          {{{"activation_signer_trust_domain_id", text("9")}, {"activation_id", text("9")}}, kId + "min_length"},
          {{{"activation_signer_trust_domain_id", text("9")}, {"authorized_at", J(R"("2024-05-01T12:00:00.000000Z")")}},
           kDomain + "character_class identifier"},
          // The window is non-empty: compared as text, which for this form is chronological order.
          {{{"authorized_at", J(R"("2024-05-01T11:00:00.000000Z")")}}, "Lorim invariant less_than failed"},
          {{{"authorized_at", J(R"("2024-05-01T10:59:59.999999Z")")}}, "<ok>"},
          {{{"authorized_at", J(R"("2024-05-01T11:00:00.000001Z")")}}, "Lorim invariant less_than failed"},
          {{{"authorized_at", J(R"("2024-13-45T99:99:99.000000Z")")},
            {"valid_until", J(R"("2024-14-01T00:00:00.000000Z")")}},
           "<ok>"},
          {{{"authorized_at", J(R"("2024-05-01T10:00:00Z")")}, {"activation_id", text("")}},
           R"(iso_micros value "2024-05-01T10:00:00Z")" + kTimestamp},
          {{{"activator_permission", J(R"("Activation:execute")")}},
           R"(value "Activation:execute" must equal pinned literal "activation:execute")"},
          {{{"invocation_mode", J(R"("delegated")")}},
           "unknown variant `delegated`, expected `direct_principal` or `delegated_dispatch`"},
          {{{"invocation_mode", J(R"("delegated_dispatch")")}}, "<ok>"},
          {{{"schema", J("null")}}, "invalid type: null, expected a string"},
          {{{"activation_actor_authorization_sha256", J("null")}}, "invalid type: null, expected a string"},
          {{{"valid_until", J("null")}}, "invalid type: null, expected a string"},
          {{{"activation_id", J("null")}}, "invalid type: null, expected a string"},
          {{{"invocation_mode", J("null")}}, "invalid type: null, expected string or map"},
          {{{"target", J("null")}}, "invalid type: null, expected struct CharterTargetV1"},
          {{{"authorization_source", J("null")}},
           "invalid type: null, expected struct GovernanceAuthorizationSourceV1"},
          {{{"signature_set", J("null")}}, "invalid type: null, expected struct SignatureSetV1Unchecked"},
          {{{"signature_set.signatures", J("[]")}, {"activation_id", text("")}}, "list must contain at least one item"},
          {{{"signature_set.signatures.0.key_id", text("")}}, "key_id violates min_length"},
      });

  // Neither null nor a bare string is an object or an array, so there are no members to read. The
  // message names the Unchecked struct because that is the form read before the record's own
  // checks run.
  expect_whole_value_refusals<ActivationActorAuthorizationV1>(
      "ActivationActorAuthorizationV1", "struct ActivationActorAuthorizationV1Unchecked", {"null", R"("a")"});

  // The fifteen members in declared order, nested records as objects, the mode by name.
  expect_written_as_fixture<ActivationActorAuthorizationV1>("ActivationActorAuthorizationV1");
}

// This record follows the same two stages: a malformed digest is reported ahead of an empty
// `package_id`, although the edits list them in that order too, and the length and character
// checks follow the declared order of members, not the order of the edits. So `package_id` is
// named before `package_version`, and `release_id` before `signature_suite_id`.
TEST(StandardCharterProvenanceV1, ReadingAndChecks) {
  const std::string kRef = "package_release_signature_ref violates ";
  // Each text member has its own limits and character class. `package_id` takes 1 to 128
  // characters; a version must not start with "v" but may hold hyphen, plus and underscore; the
  // signature reference takes up to 256 characters and allows slash and "@" inside, though not a
  // slash at the start. Pinned literals are compared exactly, so a capital or a trailing space is
  // refused. `signer_epoch` obeys the canonical u64 rule: "07" and 2^64 fail.
  // `forked_from_package_sha256` can be neither null nor absent.
  expect_edit_cases<StandardCharterProvenanceV1>(
      "StandardCharterProvenanceV1",
      {
          {{}, "<ok>"},
          {{{"package_id", text(std::string(128, 'p'))}}, "<ok>"},
          {{{"package_id", text(std::string(129, 'p'))}}, "package_id violates max_length"},
          {{{"package_id", text("")}}, "package_id violates min_length"},
          {{{"package_id", text(repeated(kE, 129))}}, "package_id violates max_length"},
          {{{"package_id", text(repeated(kE, 10))}}, "package_id violates character_class identifier"},
          {{{"package_version", text("1.0.0-rc.1+build_5")}}, "<ok>"},
          {{{"package_version", text("v1")}}, "package_version violates character_class version"},
          {{{"package_version", text(std::string(65, '1'))}}, "package_version violates max_length"},
          {{{"package_release_signature_ref", text(std::string(256, 'r'))}}, "<ok>"},
          {{{"package_release_signature_ref", text(std::string(257, 'r'))}}, kRef + "max_length"},
          {{{"package_release_signature_ref", text("/sig")}}, kRef + "character_class reference"},
          {{{"package_release_signature_ref", text("r:a/b@c+d_e.f-g")}}, "<ok>"},
          {{{"package_release_signature_ref", text("")}}, kRef + "min_length"},
          {{{"package_version", text("v1")}, {"package_id", text("")}}, "package_id violates min_length"},
          {{{"signature_suite_id", text("1")}, {"release_id", text("1")}},
           "release_id violates character_class identifier"},
          {{{"provenance_sha256", text("x")}, {"package_id", text("")}},
           R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},
          {{{"signer_epoch", J("0")}}, "invalid type: number, expected a string"},
          {{{"signer_epoch", text("07")}}, R"(value "07" is not a canonical decimal u64 string)"},
          {{{"signer_epoch", text("18446744073709551616")}},
           R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
          {{{"signer_epoch", text("18446744073709551615")}}, "<ok>"},
          {{{"signer_role", text("Standard_charter_release")}},
           R"(value "Standard_charter_release" must equal pinned literal "standard_charter_release")"},
          {{{"signer_role", text("standard_charter_release ")}},
           R"(value "standard_charter_release " must equal pinned literal "standard_charter_release")"},
          {{{"canonicalization", text("varnel.standard-charter-package.jcs.v2")}},
           R"(value "varnel.standard-charter-package.jcs.v2" must equal pinned literal "varnel.standard-charter-package.jcs.v1")"},
          {{{"forked_from_package_sha256", J("null")}}, "invalid type: null, expected a string"},
          {{{"forked_from_package_sha256", removed}}, "missing field `forked_from_package_sha256`"},
      });

  // A number and a bare string stand for input that is neither an object nor an array.
  expect_whole_value_refusals<StandardCharterProvenanceV1>(
      "StandardCharterProvenanceV1", "struct StandardCharterProvenanceV1Unchecked", {"7", R"("p")"});

  // Every member is written back as the string read, the epochs included.
  expect_written_as_fixture<StandardCharterProvenanceV1>("StandardCharterProvenanceV1");
}

}  // namespace
}  // namespace varnel::schemas::test
