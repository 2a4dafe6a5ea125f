// The parts of a v3 attestation: source, configuration, trace, inference, review, sampling, event,
// network reference and evidence commitment.

#include <gtest/gtest.h>

#include <string>

#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/attestation_v3/read_cases.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// Checks the reading of a v3 attestation's records with tables of pairs: a JSON value and the
// message its read must give, or "<ok>". A Fixture called with edits returns a changed copy of a
// valid object, while array forms are typed out or made from it with array_form, which can stop
// after a given number of elements. Rows with two mistakes fix which is reported first: errors of
// reading come before the checks of length and class. Some tests then write a record back to fix
// member order and the treatment of absent values.
const std::string kCommitment = "hmac-sha256:" + kHex;

TEST(AttestationV3Source, ChecksAndForms) {
  const Fixture source{"AttestationV3__Source"};
  // The length reported for a short array is the position of the first required element it lacks,
  // not the number of elements given. ["t"] has one element; position 1 holds an optional member
  // and position 2, the epoch, a required one, so the message says 2. Four elements pass because
  // the last two members are optional. The text of 129 characters that starts with a digit reports
  // its length, so length is checked before class; 100 é take 200 bytes but fail on class, because
  // length counts characters.
  expect_reads<AttestationV3_Source>({
      {source({{"tenant_id", S("a")}}), "<ok>"},
      {source({{"tenant_id", S("a-b.c:d_e")}}), "<ok>"},
      {source({{"tenant_id", S("")}}), "tenant_id violates min_length"},
      {source({{"tenant_id", S("1abc")}}), "tenant_id violates character_class identifier"},
      {source({{"tenant_id", S("ab/c")}}), "tenant_id violates character_class identifier"},
      {source({{"tenant_id", S(repeat("a", 128))}}), "<ok>"},
      {source({{"tenant_id", S("1" + repeat("a", 128))}}), "tenant_id violates max_length"},
      {source({{"tenant_id", S(repeat("\xc3\xa9", 100))}}), "tenant_id violates character_class identifier"},
      {source({{"instance_id", json::Value()}, {"service_id", removed}, {"operated_by", removed}}), "<ok>"},
      {source({{"instance_id", S("")}}), "instance_id violates min_length"},
      {source({{"service_id", S(repeat("s", 129))}}), "service_id violates max_length"},
      {source({{"epoch_id", S("")}, {"tenant_id", S("")}}), "tenant_id violates min_length"},
      {source({{"sequence", S("0")}}), "<ok>"},
      {source({{"sequence", S("18446744073709551616")}, {"tenant_id", S("")}}),
       R"(value "18446744073709551616" is not a canonical decimal u64 string)"},  // read before checked
      {source({{"sequence", J("5")}}), "invalid type: number, expected a string"},
      {source({{"operated_by", S("Customer")}}), "unknown variant `Customer`, expected `varnel` or `customer`"},
      {source({{"operated_by", J("1")}}), "invalid type: number, expected string or map"},
      {source({{"operated_by", J(R"({"customer":null})")}}), "<ok>"},
      {source({{"operated_by", J(R"({"customer":null,"varnel":null})")}}),
       "invalid value: map, expected map with a single key"},
      {source({{"epoch_id", removed}}), "missing field `epoch_id`"},
      {S("x"), "invalid type: string \"x\", expected struct AttestationV3__SourceUnchecked"},
      {J(R"(["t", null, "e", "1"])"), "<ok>"},
      {J(R"(["t"])"), "invalid length 2, expected struct AttestationV3__SourceUnchecked with 6 elements"},
      {J(R"(["t", null, "e"])"), "invalid length 3, expected struct AttestationV3__SourceUnchecked with 6 elements"},
      {J(R"(["t", null, "e", "1", null, null, 1])"), "invalid length 7, expected fewer elements in array"},
  });
  // The members come in another order than the declared one and instance_id is null. The text
  // expected below restores the declared order and leaves out the null member along with the two
  // that were never given.
  auto minimal =
      AttestationV3_Source::read_from_value(J(R"({"sequence":"7","epoch_id":"e","instance_id":null,"tenant_id":"t"})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(text_of(AttestationV3_Source::to_value(*minimal)), R"({"tenant_id":"t","epoch_id":"e","sequence":"7"})");
}

TEST(AttestationV3Configuration, ChecksAndForms) {
  const Fixture fixture{"AttestationV3__Configuration"};
  // Changes the revision id and nothing else, so a failure can come from that member alone.
  const auto configuration = [&](std::string revision) { return fixture({{"revision_id", S(std::move(revision))}}); };
  // The shortest accepted revision id has four characters, the prefix "cr_" and one more. "cr"
  // lacks the underscore too but reports its length, which is checked first. "cr_" with 126 more
  // characters makes 129, one past the limit. Two of the three elements are refused, so no member
  // at the end may be left out, and the hand-written array of four is one too long.
  expect_reads<AttestationV3_Configuration>({
      {configuration("cr_1"), "<ok>"},
      {configuration("cr_"), "revision_id violates min_length"},
      {configuration("cr"), "revision_id violates min_length"},
      {configuration("ab_1"), "revision_id violates character_class config_revision_id"},
      {configuration("cr_a/b"), "revision_id violates character_class config_revision_id"},
      {configuration("cr_" + repeat("x", 126)), "revision_id violates max_length"},
      {fixture({{"config_revision_sha256", S(std::string(63, 'a'))}}),
       "value \"" + std::string(63, 'a') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {array_form<AttestationV3_ConfigurationUnchecked>(fixture()), "<ok>"},
      {array_form<AttestationV3_ConfigurationUnchecked>(fixture(), 2),
       "invalid length 2, expected struct AttestationV3__ConfigurationUnchecked with 3 elements"},
      {J(R"(["cr_1", ")" + kHex + R"(", ")" + kHex + R"(", ")" + kHex + R"("])"),
       "invalid length 4, expected fewer elements in array"},
  });
}

TEST(AttestationV3Trace, ChecksAndForms) {
  const Fixture trace{"AttestationV3__Trace"};
  // Differs from a valid commitment in its last digit alone, now a capital, so the row that uses
  // it tests letter case and not length or prefix.
  std::string upper = kCommitment;
  upper.back() = 'A';
  json::Array distinct, repeating;
  for (int i = 0; i < 256; ++i) distinct.push_back(S("step-" + std::to_string(i)));
  // The copy is taken before the repeat is added, so `distinct` stays at the accepted maximum of
  // 256 while `repeating` goes one past it.
  repeating = distinct;
  repeating.push_back(S("step-0"));  // 257 with a repeat: the count is checked first
  // The commitment needs its lowercase prefix, the colon and lowercase digits; bare hex is
  // refused. An empty parent_step is a valid statement of no parents, while null or a missing
  // member is an error. Uniqueness is case-sensitive, so "a" and "A" may stand together. ["c"]
  // reports length 2 because the alias at position 1 may be absent and the stage may not. Its "c"
  // is no valid commitment either, but that check would come after reading.
  expect_reads<AttestationV3_Trace>({
      {trace({{"correlation_id", S(kCommitment)}}), "<ok>"},
      {trace({{"correlation_id", S(upper)}}), "correlation_id violates character_class hmac_sha256_commitment"},
      {trace({{"correlation_id", S("hmac-sha256" + kHex)}}),
       "correlation_id violates character_class hmac_sha256_commitment"},
      {trace({{"correlation_id", S("HMAC-SHA256:" + kHex)}}),
       "correlation_id violates character_class hmac_sha256_commitment"},
      {trace({{"correlation_alias", json::Value()}}), "<ok>"},
      {trace({{"correlation_alias", S(kHex)}}), "correlation_alias violates character_class hmac_sha256_commitment"},
      {trace({{"correlation_id", S("x")}, {"stage", S("")}}),
       "correlation_id violates character_class hmac_sha256_commitment"},
      {trace({{"stage", S("")}}), "stage violates min_length"},
      {trace({{"stage", S("s")}}), "<ok>"},
      {trace({{"stage", S("1s")}}), "stage violates character_class identifier"},
      {trace({{"stage", S(repeat("s", 129))}}), "stage violates max_length"},
      {trace({{"parent_step", J("[]")}}), "<ok>"},
      {trace({{"parent_step", json::Value::array(distinct)}}), "<ok>"},
      {trace({{"parent_step", json::Value::array(repeating)}}), "parent_step violates max_items"},
      {trace({{"parent_step", J(R"(["a","b","a"])")}}), "parent_step must be unique"},
      {trace({{"parent_step", J(R"(["a","A"])")}}), "<ok>"},
      {trace({{"parent_step", J(R"(["a",1])")}}), "invalid type: number, expected a string"},
      {trace({{"parent_step", json::Value()}}), "invalid type: null, expected a sequence"},
      {trace({{"parent_step", removed}}), "missing field `parent_step`"},
      {trace({{"sequence_index", S("0")}}), "<ok>"},
      {trace({{"sequence_index", S("03")}}), R"(value "03" is not a canonical decimal u64 string)"},
      {J(R"(["c"])"), "invalid length 2, expected struct AttestationV3__TraceUnchecked with 5 elements"},
      {J(R"(["c", null, "s"])"), "invalid length 3, expected struct AttestationV3__TraceUnchecked with 5 elements"},
      {J(R"(["hmac-sha256:)" + kHex + R"(", null, "s", []])"), "<ok>"},
      {J(R"(["c", null, "s", [], null, null])"), "invalid length 6, expected fewer elements in array"},
  });
}

TEST(AttestationV3Inference, ChecksAndForms) {
  const Fixture inference{"AttestationV3__Inference"};
  // Provider and protocol are the two required members, and they sit at positions 0 and 5 of the
  // array form. That is why ["p", null] reports length 5: the optional members between them are
  // passed over until protocol is found missing. Token counts are strings, so a plain 12 is a type
  // error. Model names are limited to 256 characters but may hold spaces, slashes and non-ASCII
  // letters.
  expect_reads<AttestationV3_Inference>({
      {J(R"({"provider":"p","protocol":"q"})"), "<ok>"},
      {J(R"({"provider":"p"})"), "missing field `protocol`"},
      {inference({{"provider", S("")}}), "provider violates min_length"},
      {inference({{"provider", S("")}, {"protocol", S("a b")}}), "provider violates min_length"},
      {inference({{"protocol", S("a b")}}), "protocol violates character_class identifier"},
      {inference({{"protocol", S(repeat("p", 129))}}), "protocol violates max_length"},
      {inference({{"requested_model", S(repeat("m", 256))}}), "<ok>"},
      {inference({{"requested_model", S(repeat("m", 257))}}), "requested_model violates max_length"},
      {inference({{"requested_model", S("vendor/Model 3 \xc3\xa9")}}), "<ok>"},  // no class
      {inference({{"reported_model", S("")}}), "reported_model violates min_length"},
      {inference({{"input_tokens", J("12")}}), "invalid type: number, expected a string"},
      {inference({{"replay_of", S(std::string(64, 'F'))}}),
       "value \"" + std::string(64, 'F') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {J(R"(["p", null, null, null, null, "q"])"), "<ok>"},
      {J(R"(["p", null])"), "invalid length 5, expected struct AttestationV3__InferenceUnchecked with 7 elements"},
      {J("[]"), "invalid length 0, expected struct AttestationV3__InferenceUnchecked with 7 elements"},
  });
}

TEST(AttestationV3Review, ChecksAndForms) {
  const Fixture review{"AttestationV3__Review"};
  json::Array judges;
  // One entry more than the limit of 32, and the codes below one more than 64, so that the full
  // lists test the refusal and the shortened copies the largest accepted size.
  for (int i = 0; i < 33; ++i) judges.push_back(S("judge-" + std::to_string(i)));
  json::Array codes;
  for (int i = 0; i < 65; ++i) codes.push_back(S("code-" + std::to_string(i)));
  // The path "32" is a zero-based index, so this drops the last of the 33 judges and keeps 0 to
  // 31.
  const json::Value judges_32 = edited(json::Value::array(judges), {{"32", removed}});
  const json::Value codes_64 = edited(json::Value::array(codes), {{"64", removed}});
  // A review needs at least one judge, but its reason codes may be an empty list. Judge ids are
  // held to count and uniqueness alone: they need not be sorted, and an empty text passes. The
  // score includes both bounds, 0 and 1, and must be a JSON number, so the string "0.5" is
  // refused. The three-element array lacks reason_codes at position 3; rationale_hash after it is
  // optional, which is why four elements are enough.
  expect_reads<AttestationV3_Review>({
      {review({{"judge_ids", J("[]")}}), "judge_ids violates min_items"},
      {review({{"judge_ids", judges_32}}), "<ok>"},
      {review({{"judge_ids", json::Value::array(judges)}}), "judge_ids violates max_items"},
      {review({{"judge_ids", J(R"(["a","a"])")}}), "judge_ids must be unique"},
      {review({{"judge_ids", J(R"(["b","a",""])")}}), "<ok>"},
      {review({{"conformity_score", J("0")}}), "<ok>"},
      {review({{"conformity_score", J("1")}}), "<ok>"},
      {review({{"conformity_score", J("5e-1")}}), "<ok>"},
      {review({{"conformity_score", J("1.00000000000000001")}}), "<ok>"},  // the nearest double is 1
      {review({{"conformity_score", J("1e400")}}), "<ok>"},                // infinite: written as null, unchecked
      {review({{"conformity_score", J("-0.5")}}), "conformity_score violates minimum"},
      {review({{"conformity_score", J("1.5")}}), "conformity_score violates maximum"},
      {review({{"conformity_score", S("0.5")}}), "invalid type: string \"0.5\", expected f64"},
      {review({{"conformity_score", json::Value()}}), "invalid type: null, expected f64"},
      {review({{"reason_codes", J("[]")}}), "<ok>"},
      {review({{"reason_codes", codes_64}}), "<ok>"},
      {review({{"reason_codes", json::Value::array(codes)}}), "reason_codes violates max_items"},
      {review({{"reason_codes", J(R"(["x","y","x"])")}}), "reason_codes must be unique"},
      // Required, not nullable: a review states its recommendation and its reason codes.
      {review({{"recommendation", removed}}), "missing field `recommendation`"},
      {review({{"recommendation", json::Value()}}), "invalid type: null, expected string or map"},
      {review({{"reason_codes", json::Value()}}), "invalid type: null, expected a sequence"},
      {review({{"recommendation", S("Uphold")}}),
       "unknown variant `Uphold`, expected one of `uphold`, `borderline`, `escalate`"},
      {review({{"rationale_hash", json::Value()}}), "<ok>"},
      {review({{"rationale_hash", S(std::string(64, 'A'))}}),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {J(R"([["j"], 0.5, "uphold", []])"), "<ok>"},
      {J(R"([["j"], 0.5, "uphold"])"),
       "invalid length 3, expected struct AttestationV3__ReviewUnchecked with 5 elements"},
  });

  // The score is held as a double and not as its text, so 0.50 is written back as 0.5. The removed
  // rationale_hash does not appear in the output at all.
  auto scored =
      AttestationV3_Review::read_from_value(review({{"conformity_score", J("0.50")}, {"rationale_hash", removed}}));
  ASSERT_TRUE(scored);
  EXPECT_EQ(text_of(AttestationV3_Review::to_value(*scored)),
            R"({"judge_ids":["judge.policy-7","judge.safety-2","judge.human:r.okafor"],"conformity_score":0.5,)"
            R"("recommendation":"uphold","reason_codes":["pii_redacted","helpful_resolution"]})");
  auto infinite = AttestationV3_Review::read_from_value(review({{"conformity_score", J("1e400")}}));
  ASSERT_TRUE(infinite);
  // The score stays in the object as a null, whereas an absent rationale_hash is left out. The
  // value 1e400 lies beyond the largest double, about 1.8e308, and so is read as infinity.
  EXPECT_EQ(AttestationV3_Review::to_value(*infinite)->find("conformity_score")->kind(), json::Kind::Null);
}

TEST(AttestationV3Sampling, SelectionPathExactlyAtL2) {
  const Fixture sampling{"AttestationV3__Sampling"};
  // The rule runs both ways, with a message for either direction: at L2 a missing path fails
  // required_if, and at L1 a given path fails forbidden_unless. A null path counts as missing. The
  // path is the last element of the array form, so four elements are enough at L1, while three
  // lack the construction. Names of levels and paths are matched exactly, so "l2" fails in
  // reading, before the rule is applied.
  expect_reads<AttestationV3_Sampling>({
      {sampling({{"level", S("L2")}, {"selection_path", S("policy_triggered")}}), "<ok>"},
      {sampling({{"level", S("L2")}, {"selection_path", removed}}), "Lorim invariant required_if failed"},
      {sampling({{"level", S("L2")}, {"selection_path", json::Value()}}), "Lorim invariant required_if failed"},
      {sampling({{"level", S("L1")}, {"selection_path", S("prf")}}), "Lorim invariant forbidden_unless failed"},
      {sampling({{"level", S("L0")}, {"selection_path", removed}}), "<ok>"},
      {sampling({{"level", S("l2")}}), "unknown variant `l2`, expected one of `L0`, `L1`, `L2`"},
      {sampling({{"selection_path", S("random")}}),
       "unknown variant `random`, expected one of `prf`, `s3p`, `policy_triggered`"},
      {sampling({{"construction", S("prf_v2")}}), "unknown variant `prf_v2`, expected `sample_v1` or `prf_v1`"},
      {sampling({{"sample_value", J("5")}}), "invalid type: number, expected a string"},
      {sampling({{"sample_value", S("05")}}), R"(value "05" is not a canonical decimal u64 string)"},
      {sampling({{"sample_value", S("18446744073709551615")}}), "<ok>"},
      {sampling({{"sample_value", S("18446744073709551616")}}),
       R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
      {J(R"(["L1","5",")" + kHex + R"(","prf_v1"])"), "<ok>"},
      {J(R"(["L1","5",")" + kHex + R"("])"),
       "invalid length 3, expected struct AttestationV3__SamplingUnchecked with 5 elements"},
  });
}

TEST(AttestationV3Event, ChecksAndClaimsInByteOrder) {
  const Fixture event{"AttestationV3__Event"};
  json::Array related;
  // The entries "0" to "256" are 257 distinct texts, so the full list breaks the limit of 256 and
  // not uniqueness. Removing index 256 below leaves the largest accepted list.
  for (int i = 0; i < 257; ++i) related.push_back(S(std::to_string(i)));
  const json::Value related_256 = edited(json::Value::array(related), {{"256", removed}});
  // The event type is an identifier of 1 to 128 characters, while the subject has a wider class
  // that allows a leading digit and a limit of 256. Both are measured in characters: 200 é take
  // 400 bytes and still fail on class, and 300 fail on length, which is checked first. Claims may
  // be empty but must be an object, so null, an array or a missing member is refused.
  expect_reads<AttestationV3_Event>({
      {event({{"event_type", S("a" + repeat("b", 127))}}), "<ok>"},
      {event({{"event_type", S(repeat("b", 129))}}), "event_type violates max_length"},
      {event({{"event_type", S("")}}), "event_type violates min_length"},
      {event({{"event_type", S("1a")}}), "event_type violates character_class identifier"},
      {event({{"event_type", S("")}, {"subject", S("a b")}}), "event_type violates min_length"},
      {event({{"subject", S(repeat("9", 256))}}), "<ok>"},
      {event({{"subject", S(repeat("9", 257))}}), "subject violates max_length"},
      {event({{"subject", S("a b")}}), "subject violates character_class reference"},
      {event({{"subject", S(repeat("\xc3\xa9", 200))}}), "subject violates character_class reference"},
      {event({{"subject", S(repeat("\xc3\xa9", 300))}}), "subject violates max_length"},
      {event({{"related_attestations", J("[]")}}), "<ok>"},
      {event({{"related_attestations", related_256}}), "<ok>"},
      {event({{"related_attestations", json::Value::array(related)}}), "related_attestations violates max_items"},
      {event({{"related_attestations", J(R"(["x","x"])")}}), "related_attestations must be unique"},
      {event({{"claims", J("{}")}}), "<ok>"},
      {event({{"claims", J("[]")}}), "invalid type: sequence, expected a map"},
      {event({{"claims", json::Value()}}), "invalid type: null, expected a map"},
      {event({{"claims", removed}}), "missing field `claims`"},
      {J(R"(["t", "s", {}, []])"), "<ok>"},
  });

  // Claims are held and written in byte order of their names; values stay as read.
  auto e = AttestationV3_Event::read_from_value(
      event({{"claims", J(R"({"b":1.50,"\u00e9":null,"a":{"z":1,"y":[true]},"Z":"x"})")}}));
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(json::write_compact(*AttestationV3_Event::to_value(*e)->find("claims")),
            R"({"Z":"x","a":{"z":1,"y":[true]},"b":1.50,"é":null})");
}

TEST(AttestationV3NetworkReference, Reading) {
  // The messages name the record itself, with no Unchecked suffix. An extra member is refused even
  // after both known ones have been read, so reading goes on to the end of the object.
  expect_reads<AttestationV3_NetworkReference>({
      {J(R"(["7", ")" + kHex + R"("])"), "<ok>"},
      {J(R"({"heartbeat_epoch":7,"network_state_hash":")" + kHex + R"("})"), "invalid type: number, expected a string"},
      {J(R"({"heartbeat_epoch":"7","network_state_hash":")" + std::string(64, 'A') + R"("})"),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {J(R"({"heartbeat_epoch":"7","network_state_hash":")" + kHex + R"(","x":1})"),
       "unknown field `x`, expected `heartbeat_epoch` or `network_state_hash`"},
      {J(R"(["7"])"), "invalid length 1, expected struct AttestationV3__NetworkReference with 2 elements"},
      {J("5"), "invalid type: number, expected struct AttestationV3__NetworkReference"},
  });
}

TEST(EvidenceCommitmentV3, ChecksAndForms) {
  const Fixture commitment{"EvidenceCommitmentV3"};
  // The six required members come first in the array form, so cutting it after six elements gives
  // the smallest valid commitment. The case with five below shows that the sixth cannot be dropped
  // as well.
  const json::Value required_only = array_form<EvidenceCommitmentV3Unchecked>(commitment(), 6);
  // The algorithm is a pinned literal compared with its case, while the construction is a choice
  // between two names and can also be given as a map with a single key and a null value. The key
  // id follows the usual identifier rules of 1 to 128 characters.
  expect_reads<EvidenceCommitmentV3>({
      {required_only, "<ok>"},
      {array_form<EvidenceCommitmentV3Unchecked>(commitment(), 5),
       "invalid length 5, expected struct EvidenceCommitmentV3Unchecked with 11 elements"},
      {commitment({{"request_bytes", removed}}), "missing field `request_bytes`"},
      {commitment({{"request_bytes", J("12")}}), "invalid type: number, expected a string"},
      {commitment({{"digest", S(std::string(64, 'A'))}}),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {commitment({{"algorithm", S("HMAC-SHA256")}}), R"(value "HMAC-SHA256" must equal pinned literal "hmac-sha256")"},
      {commitment({{"algorithm", removed}}), "missing field `algorithm`"},
      {commitment({{"key_id", S(repeat("k", 128))}}), "<ok>"},
      {commitment({{"key_id", S(repeat("k", 129))}}), "key_id violates max_length"},
      {commitment({{"key_id", S("")}}), "key_id violates min_length"},
      {commitment({{"key_id", S("1k")}}), "key_id violates character_class identifier"},
      {commitment({{"key_id", S("k/1")}}), "key_id violates character_class identifier"},
      {commitment(
           {{"response_hash", removed}, {"response_bytes", removed}, {"response_capture", S("reassembled_text")}}),
       "<ok>"},  // the record does not relate them
      {commitment({{"construction", S("evidence_v4")}}),
       "unknown variant `evidence_v4`, expected `evidence_v3` or `evid_v1`"},
      {commitment({{"construction", J(R"({"evid_v1":null})")}}), "<ok>"},
  });

  auto six = EvidenceCommitmentV3::read_from_value(required_only);
  ASSERT_TRUE(six);
  // Six elements in give six members out, so none of the five absent optional members is written
  // as null.
  EXPECT_EQ(EvidenceCommitmentV3::to_value(*six)->as_object().size(), 6u);
  auto nulled = EvidenceCommitmentV3::read_from_value(commitment({{"response_hash", json::Value()}}));
  ASSERT_TRUE(nulled);
  // A null given for an optional member is treated as absence: it is read without error and then
  // left out of the output, so find returns no member.
  EXPECT_EQ(EvidenceCommitmentV3::to_value(*nulled)->find("response_hash"), nullptr);
}

}  // namespace
}  // namespace varnel::schemas::test
