// The v3 attestation: its member formats, its string checks and the invariants its kind imposes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/attestation_v3/read_cases.h"

namespace varnel::schemas::test {
namespace {

// Reads JSON records into attestations and compares each outcome with an exact text, either "<ok>"
// or the error message. Cases usually start from a valid observation, review or event fixture and
// change only what the rule under test depends on. Together the tables pin the order of failure:
// member readers and nested parts come first, then the string checks in declared order, then the
// invariants tied to `kind`. The remaining tests follow a checked record back to its written form
// and call the schema version reader directly.
const std::string kAttestationMembers =
    "one of `schema_version`, `kind`, `id`, `operation_id`, `logical_operation_key`, `operation_sequence`, "
    "`request_origin`, `policy_id`, `kid`, `sid`, `encoder_id`, `request_commitment`, `operation_type`, "
    "`timestamp_ns`, `source`, `configuration`, `trace`, `inference`, `evidence_commitment`, `cpr_hash`, "
    "`control_plane_results`, `sampling_decision`, `supersedes`, `review`, `snapshot_hash`, `network_attestation`, "
    "`event`, `public_key`, `signature`";
// The message names no member, so every case expecting it makes a single edit to a valid fixture;
// with two edits nobody could tell which one failed.
const std::string kRequiredIf = "Lorim invariant required_if failed";
// Expected when a `review` or `event` part sits in a record of another kind. `supersedes` has no
// such rule for observations, where its presence is accepted.
const std::string kForbiddenUnless = "Lorim invariant forbidden_unless failed";

// Calling a fixture gives a valid record, and a list of name and value pairs gives an edited one.
// A dotted name such as `source.tenant_id` reaches into a part. `removed` drops the member while
// `json::Value()` sets it to null, a difference that matters for required members: `source`
// removed is a missing field, `source` null is a wrong type.
const Fixture observation{"AttestationV3"};
const Fixture review{"AttestationV3.review"};
const Fixture event{"AttestationV3.event"};

TEST(AttestationV3, KindDecidesWhatIsRequiredAndForbidden) {
  // Both parts are lifted from valid records so that they read without error in a foreign record.
  // Parts are checked as they are read, so a malformed one would fail with its own message before
  // the kind rule was reached.
  const json::Value review_part = *review().find("review");
  const json::Value event_part = *event().find("event");
  expect_reads<AttestationV3>({
      {observation(), "<ok>"},
      {review(), "<ok>"},  // no policy_id, kid, sid, sampling or determination needed
      {event(), "<ok>"},
      {observation({{"policy_id", removed}}), kRequiredIf},
      {observation({{"policy_id", json::Value()}}), kRequiredIf},  // null reads as absent
      {observation({{"kid", removed}}), kRequiredIf},
      {observation({{"sid", removed}}), kRequiredIf},
      {observation({{"sampling_decision", json::Value()}}), kRequiredIf},
      {observation({{"control_plane_results.determination", removed}}), kRequiredIf},
      {observation({{"review", review_part}}), kForbiddenUnless},
      {observation({{"event", event_part}}), kForbiddenUnless},
      {observation({{"supersedes", S(std::string(64, 'a'))}}), "<ok>"},
      {review({{"supersedes", removed}}), kRequiredIf},
      {review({{"review", removed}}), kRequiredIf},
      {review({{"event", event_part}}), kForbiddenUnless},
      {event({{"review", review_part}}), kForbiddenUnless},  // review's rule comes before event's
      {event({{"event", removed}}), kRequiredIf},
  });
}

// `id` and `operation_id` are identifiers, while `policy_id`, `kid`, `sid` and
// `logical_operation_key` are references, so "9abc" fails as an `id` but passes as a `policy_id`.
// When two members are wrong, the declared order decides and not the order of the edits: with
// `sid` and `id` both empty, `id` is reported because it is declared third and `sid` tenth.
TEST(AttestationV3, TextChecksInDeclaredOrderBeforeInvariants) {
  // One digit plus 127 letters makes 128 characters, the longest `kid` accepted, and the leading
  // digit exercises the reference class in the same case. One more "a" gives 129 and fails.
  const std::string reference_128 = "9" + repeat("a", 127);
  expect_reads<AttestationV3>({
      {observation({{"id", S(repeat("a", 128))}}), "<ok>"},
      {observation({{"id", S(repeat("a", 129))}}), "id violates max_length"},
      {observation({{"id", S("")}}), "id violates min_length"},
      {observation({{"id", S("9abc")}}), "id violates character_class identifier"},
      {observation({{"id", S("a\xc3\xa9")}}), "id violates character_class identifier"},  // 2 characters
      {observation({{"operation_id", S("op 1")}}), "operation_id violates character_class identifier"},
      {observation({{"policy_id", S("9abc")}}), "<ok>"},  // a reference may begin with a digit
      {observation({{"policy_id", S(reference_128)}, {"kid", S(reference_128)}}), "<ok>"},
      {observation({{"kid", S(reference_128 + "a")}}), "kid violates max_length"},
      {observation({{"policy_id", S("")}}), "policy_id violates min_length"},
      {observation({{"sid", S(repeat("s", 256))}, {"logical_operation_key", S(repeat("k", 256))}}), "<ok>"},
      {observation({{"sid", S(repeat("s", 257))}}), "sid violates max_length"},
      {observation({{"sid", S("-s")}}), "sid violates character_class reference"},
      {observation({{"logical_operation_key", S(repeat("k", 257))}}), "logical_operation_key violates max_length"},
      {observation({{"logical_operation_key", S("")}}), "logical_operation_key violates min_length"},
      {observation({{"logical_operation_key", S("a b")}}), "logical_operation_key violates character_class reference"},
      {observation({{"id", S(repeat("a", 129))}, {"policy_id", removed}}), "id violates max_length"},
      {observation({{"sid", S("")}, {"id", S("")}}), "id violates min_length"},
      // Parts are checked as they are read: a failing part wins over the attestation's own checks.
      {observation({{"id", S("")}, {"source.tenant_id", S("")}}), "tenant_id violates min_length"},
  });
}

// Null counts as absent only for optional members: `encoder_id` accepts it, `cpr_hash` reports a
// wrong type. In the key cases, 44 base64 characters hold 33 bytes less one per "=", so two signs
// leave 31 bytes and one leaves 32.
TEST(AttestationV3, MemberReadersAndForms) {
  const std::string hex = std::string(64, 'a');
  expect_reads<AttestationV3>({
      {observation({{"schema_version", S("3.0")}}), R"(value "3.0" must equal pinned literal "3.0.0")"},
      {observation({{"schema_version", J("3")}}), "invalid type: number, expected a string"},
      {observation({{"kind", S("Observation")}}),
       "unknown variant `Observation`, expected one of `observation`, `review`, `event`"},
      {observation({{"kind", J(R"({"observation":null})")}}), "<ok>"},
      {observation({{"request_origin", S("partner")}}),
       "unknown variant `partner`, expected one of `customer`, `readiness_probe`, `operator`, `runtime`, `judge`"},
      {observation({{"operation_type", S("Chat")}}),
       "unknown variant `Chat`, expected one of `chat`, `completion`, `embedding`, `event`, `judge_review`"},
      {observation({{"operation_sequence", J("12")}}), "invalid type: number, expected a string"},
      {observation({{"timestamp_ns", S("01")}}), R"(value "01" is not a canonical decimal u64 string)"},
      {observation({{"encoder_id", json::Value()}}), "<ok>"},
      {observation({{"encoder_id", S(std::string(64, 'A'))}}),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {observation({{"cpr_hash", json::Value()}}), "invalid type: null, expected a string"},
      {observation({{"public_key", S(repeat("A", 40) + "AA==")}}),  // 31 bytes
       "value \"" + repeat("A", 40) + "AA==\" must base64-decode to 32 bytes"},
      {observation({{"signature", S(repeat("A", 43) + "=")}}),  // a valid 32-byte key is no signature
       "value \"" + repeat("A", 43) + "=\" must base64-decode to 64 bytes"},
      {observation({{"extra", J("1")}}), "unknown field `extra`, expected " + kAttestationMembers},
      {J("{}"), "missing field `schema_version`"},
      {observation({{"source", removed}, {"signature", removed}}), "missing field `source`"},
      {observation({{"source", json::Value()}}), "invalid type: null, expected struct AttestationV3__SourceUnchecked"},
      {observation({{"control_plane_results", J("[]")}}),
       "invalid length 1, expected struct ControlPlaneResultsV3Unchecked with 4 elements"},
      {J("null"), "invalid type: null, expected struct AttestationV3Unchecked"},
      {array_form<AttestationV3Unchecked>(observation()), "<ok>"},
      {array_form<AttestationV3Unchecked>(observation(), 28),
       "invalid length 28, expected struct AttestationV3Unchecked with 29 elements"},
      {J("[]"), "invalid length 0, expected struct AttestationV3Unchecked with 29 elements"},
  });
  // The full array form has 29 elements, one per member. Cutting it to 28 drops `signature` and
  // names the struct in the error, whereas a thirtieth element gets a different message, so it is
  // checked apart from the table.
  json::Value too_long = array_form<AttestationV3Unchecked>(observation());
  too_long.as_array().push_back(S(hex));
  EXPECT_EQ(message_of(AttestationV3::read_from_value(too_long)),
            "invalid length 30, expected fewer elements in array");
}

TEST(AttestationV3, WrittenFormLeavesAbsentOptionalMembersOut) {
  const json::Value fixture = observation();
  // One optional member is nulled and the other removed, so both ways of being absent pass through
  // the reader and must end up the same when written.
  auto att =
      AttestationV3::read_from_value(observation({{"encoder_id", json::Value()}, {"logical_operation_key", removed}}));
  ASSERT_TRUE(att) << att.error();
  EXPECT_FALSE((*att)->encoder_id.has_value());
  const Written form = AttestationV3::to_value(*att);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->find("encoder_id"), nullptr);
  EXPECT_EQ(form->find("logical_operation_key"), nullptr);
  // A drop of exactly two shows that the fixture carried both members and that nothing else was
  // lost.
  EXPECT_EQ(form->as_object().size(), fixture.as_object().size() - 2);

  // What the verifiers read of the checked record.
  auto full = AttestationV3::read_from_value(fixture);
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)->source->tenant_id, "acme-corp");
  EXPECT_EQ((*full)->cpr_hash, fixture.find("cpr_hash")->as_string());
  ASSERT_TRUE((*full)->evidence_commitment.has_value());
  EXPECT_EQ((*(*full)->evidence_commitment)->construction, EvidenceCommitmentV3Construction::EvidenceV3);
  // Comparing compact text also pins the member order, which a comparison by lookup would miss.
  EXPECT_EQ(text_of(AttestationV3::to_value(*full)), json::write_compact(fixture));
}

TEST(AttestationV3, SchemaVersionReaderIsShared) {
  // The reader takes the bare value, so no surrounding record is needed.
  EXPECT_EQ(message_of(AttestationV3Unchecked::literal_schema_version(S("3.0.0"))), "<ok>");
  // The trailing space must survive into the message: the literal is compared exactly, without
  // trimming.
  EXPECT_EQ(message_of(AttestationV3Unchecked::literal_schema_version(S("3.0.0 "))),
            R"(value "3.0.0 " must equal pinned literal "3.0.0")");
  // The type is checked before the literal, so null does not produce the pinned literal message.
  EXPECT_EQ(message_of(AttestationV3Unchecked::literal_schema_version(json::Value())),
            "invalid type: null, expected a string");
}

}  // namespace
}  // namespace varnel::schemas::test
