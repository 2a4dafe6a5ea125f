// v3 attestation verification over the signed fixtures: they verify; every single-byte change of a
// signed or hashed member fails at the step that covers it; the steps run in their order; the rules
// across members hold through verify (edited attestations sealed again with the fixture signer) and
// validate_semantics trusts nothing about its input.

#include "attestation/attestation_v3.h"

#include <gtest/gtest.h>

#include "attestation/v3_fixtures.h"
#include "platform/json/writer.h"
#include "test_support.h"
#include "trust/trust_keys.h"

namespace varnel::attestation_v3 {
namespace {

using test_support::J;
using test_support::message_of;
using test_support::parse;
using v3_test::edited;
using v3_test::kObservation;
using v3_test::record_fixture;
using v3_test::removed;
using v3_test::sealed;
using v3_test::signed_again;
using v3_test::with_part_as_array;

const json::Value kReview = record_fixture("AttestationV3.review");
const json::Value kEvent = record_fixture("AttestationV3.event");

// The returned record is compared with values from elsewhere: cpr_hash from the raw JSON, the key
// from the fixture signer, the tenant written out here. Because of the last check, changing a
// signed member of the observation means making the review again.
TEST(AttestationV3Verify, SignedFixturesVerifyToTheirRecords) {
  for (const json::Value* fixture : {&kObservation, &kReview, &kEvent}) {
    auto verified = verify(*fixture);
    ASSERT_TRUE(verified) << verified.error().message();
    EXPECT_EQ((*verified)->cpr_hash, fixture->find("cpr_hash")->as_string());
    EXPECT_EQ((*verified)->public_key, v3_test::b64_public_key(v3_test::signer()));
    EXPECT_EQ((*verified)->source.unchecked().tenant_id, "acme-corp");
  }
  // The review supersedes the observation by its hash, computed when the fixtures were made.
  EXPECT_EQ(*hash(kObservation), kReview.find("supersedes")->as_string());
}

TEST(AttestationV3Verify, SigningBytesCoverTheObjectAsReceivedWithoutSignature) {
  // The bytes are one domain line, then the canonical JSON. Canonical form sorts members by name,
  // which is why `configuration` opens the object although `schema_version` comes first in the
  // record. The domain line keeps a signature made for another kind of artifact from counting
  // here.
  const std::string bytes = *signing_bytes(kObservation);
  EXPECT_TRUE(bytes.starts_with("varnel.v3.attestation\n{\"configuration\":{")) << bytes.substr(0, 40);
  EXPECT_EQ(bytes.find("\"signature\""), std::string::npos);
  EXPECT_EQ(*hash(kObservation), crypto::sha256_hex(bytes));

  // Member order, white space and the signature do not count.
  json::Value reversed = json::Value::object();
  for (auto it = kObservation.as_object().rbegin(); it != kObservation.as_object().rend(); ++it)
    reversed.set(it->name, it->value);
  EXPECT_EQ(*signing_bytes(reversed), bytes);
  EXPECT_EQ(*signing_bytes(parse(json::write_pretty(kObservation))), bytes);
  EXPECT_EQ(*hash(edited(kObservation, {{"signature", removed}})), *hash(kObservation));
  // The hash is defined for any object, verified or not.
  EXPECT_EQ(message_of(hash(J(R"({"a":1})"))), "<ok>");

  // An array and a null are refused for not being objects. The number 1e400 gets further: it
  // parses, but lies beyond the largest double, about 1.8e308, and fails when the canonical text
  // is written.
  EXPECT_EQ(message_of(signing_bytes(J("[1]"))), "invalid_schema");
  EXPECT_EQ(message_of(hash(J("null"))), "invalid_schema");
  EXPECT_EQ(message_of(hash(J(R"({"x":1e400})"))), "canonicalize v1 artifact");
}

TEST(AttestationV3Verify, NullScanFindsANullAtAnyDepth) {
  const std::pair<std::string_view, bool> cases[] = {
      {"null", true},
      {R"({"a":null})", true},
      {R"([1,[2,[null]]])", true},
      {R"({"a":{"b":[{"c":null}]}})", true},
      {R"("null")", false},
      {"[]", false},
      {R"({"a":[1,true,"x"]})", false},
      {"0", false},
  };
  for (const auto& [text, has_null] : cases) EXPECT_EQ(contains_null(J(text)), has_null) << text;
  // Nests 2000 arrays around an empty one. With no null to stop at, the scan has to reach the
  // innermost array before it can answer false.
  json::Value deep = json::Value::array();
  for (int i = 0; i < 2000; ++i) deep = json::Value::array({std::move(deep)});
  EXPECT_FALSE(contains_null(deep));
}

// The cases follow the order null scan, reading of the record, control-plane hash, signature,
// semantics. A case settles a piece of that order when it breaks two steps at once: the score set
// to 0.05 spoils both the control-plane hash and the signature, and reports the hash. Moving a
// step shows up here as another message.
TEST(AttestationV3Verify, StepsRunInOrder) {
  // Writes the observation as an array with one place for each name, in the order the record
  // declares them. A place whose member is absent, such as `review`, gets a null, since leaving it
  // out would shift the members after it.
  json::Value array_form = json::Value::array();
  for (std::string_view name : schemas::detail::Struct<schemas::AttestationV3Unchecked>::names) {
    const json::Value* m = kObservation.find(name);
    array_form.as_array().push_back(m != nullptr ? *m : json::Value());
  }
  // The case that uses this key is sealed again, so it passes the control-plane hash and stops
  // where the key is decoded.
  const std::string not_a_point = base64::encode(trust_test::non_point_key());
  const std::pair<json::Value, std::string> cases[] = {
      // A null is refused before reading, even where the record reads it as absent.
      {edited(kReview, {{"supersedes", json::Value()}}), "invalid_schema: null placeholder"},
      {edited(kObservation, {{"control_plane_results.controls.0.title", json::Value()}}),
       "invalid_schema: null placeholder"},
      // Every array form holds a null: no attestation has both `review` and `event`.
      {array_form, "invalid_schema: null placeholder"},
      {edited(kObservation, {{"extra", J("1")}}),
       "invalid_schema: unknown field `extra`, expected one of `schema_version`, `kind`, `id`, `operation_id`, "
       "`logical_operation_key`, `operation_sequence`, `request_origin`, `policy_id`, `kid`, `sid`, `encoder_id`, "
       "`request_commitment`, `operation_type`, `timestamp_ns`, `source`, `configuration`, `trace`, `inference`, "
       "`evidence_commitment`, `cpr_hash`, `control_plane_results`, `sampling_decision`, `supersedes`, `review`, "
       "`snapshot_hash`, `network_attestation`, `event`, `public_key`, `signature`"},
      {edited(kObservation, {{"kid", removed}}), "invalid_schema: Lorim invariant required_if failed"},
      // The control-plane hash comes before the signature, which is wrong too here.
      {edited(kObservation, {{"control_plane_results.controls.0.score", J("0.05")}}), "invalid_hash: cpr"},
      // A number beyond the double range reads (as infinite) but has no canonical form.
      {edited(kObservation, {{"control_plane_results.controls.0.score", J("1e400")}}), "canonicalize value"},
      {sealed(edited(kObservation, {{"public_key", J('"' + not_a_point + '"')}})),
       "ed25519 error: Malformed public key encoding."},
      {edited(kReview, {{"review.conformity_score", J("1e400")}}), "canonicalize v1 artifact"},
      {edited(kObservation, {{"signature", *kReview.find("signature")}}), "signature verification failed"},
      // Semantics run last: a broken rule behind a bad signature reports the signature.
      {edited(kObservation, {{"operation_type", J(R"("judge_review")")}}), "signature verification failed"},
  };
  for (const auto& [value, message] : cases)
    EXPECT_EQ(message_of(verify(value)), message) << json::write_compact(value).substr(0, 200);
}

// The edits are not sealed again: the hash and signature of the unchanged fixture stay in place
// and speak against the new value. A change that got through verify would give "<ok>" and fail the
// expectation of whichever branch it reached.
TEST(AttestationV3Verify, EverySingleByteChangeOfASignedOrHashedMemberFails) {
  int reached_signature = 0;
  int reached_cpr = 0;
  for (const json::Value* fixture : {&kObservation, &kReview, &kEvent}) {
    for (const std::string& path : v3_test::leaf_paths(*fixture)) {
      for (const json::Value& other : v3_test::single_byte_changes(v3_test::at(*fixture, path))) {
        const json::Value value = edited(*fixture, {{path, other}});
        const std::string message = message_of(verify(value));
        const std::string where = path + ": " + json::write_compact(other);
        // Reading the record on its own tells whether the change kept the form. `kind` with one
        // letter changed names no kind, for instance, so the message must come from the schema and
        // the later steps are not expected.
        if (!schemas::AttestationV3::read_from_value(value)) {
          EXPECT_TRUE(message.starts_with("invalid_schema: ")) << where << " -> " << message;
        } else if (path.starts_with("control_plane_results.") || path == "cpr_hash") {
          // Either side of the comparison may have changed: the results that are hashed, or the
          // stored cpr_hash. Both give this message, and it comes before the signature, which no
          // longer fits either.
          EXPECT_EQ(message, "invalid_hash: cpr") << where;
          ++reached_cpr;
        } else if (path == "public_key" && message.starts_with("ed25519 error: ")) {
          continue;  // the changed key is no curve point
        } else {
          EXPECT_EQ(message, "signature verification failed") << where;
          ++reached_signature;
        }
      }
    }
  }
  // Most changes keep the form, so the loop truly reaches the hash and the signature.
  EXPECT_GT(reached_signature, 150);
  EXPECT_GT(reached_cpr, 40);
}

// Each edit is sealed again, so the control-plane hash and the signature fit the edited value and
// the refusal comes from the rules. Without sealing, these cases would stop at the hash or the
// signature and say nothing about the semantics.
TEST(AttestationV3Verify, RulesAcrossMembersHoldThroughVerify) {
  const json::Value control = *kObservation.find("control_plane_results")->find("controls")->as_array().begin();
  const std::string tag = kObservation.find("sampling_decision")->find("prf_tag")->as_string();
  // The tag's first eight bytes read little-endian, which differ from the big-endian value.
  std::uint64_t little_endian = 0;
  const std::string tag_bytes = *hex::decode(tag);
  // Starts at byte 7 and ends at byte 0, which leaves byte 0 lowest: a tag starting 01 00 00 00 00
  // 00 00 00 gives 1 here and 2^56 when read big-endian. The cast matters where char is signed,
  // since a byte from 0x80 up would be widened with ones and overwrite the bits shifted in before.
  for (int i = 7; i >= 0; --i)
    little_endian = (little_endian << 8) | static_cast<std::uint8_t>(tag_bytes[static_cast<std::size_t>(i)]);
  const std::string findings = "control_plane_results.controls.2.findings.0.";

  // The span from "10" to "9" is telling: as text "10" comes before "9" and would pass, as numbers
  // 10 > 9 is refused. A start of 219 meets the fixture's end and is allowed, so the rule is start
  // <= end. Of the response members, taking out the hash or the capture alone is refused, while
  // taking out hash, bytes and capture together is accepted.
  const std::pair<json::Value, std::string> cases[] = {
      {edited(kObservation, {{"operation_type", J(R"("judge_review")")}}), "invalid observation operation"},
      {edited(kObservation, {{"operation_type", J(R"("event")")}}), "invalid observation operation"},
      {edited(kReview, {{"control_plane_results.determination", J(R"({"decision":"allow"})")}}),
       "review cannot redeliver an observation"},
      {edited(kEvent, {{"operation_type", J(R"("chat")")}}), "missing event context"},
      {edited(kEvent, {{"control_plane_results.controls", json::Value::array({control})}}),
       "event cannot claim control execution"},
      {edited(kObservation, {{"control_plane_results.controls.3.score", J("0.5")}}), "failed execution has no score"},
      {edited(kObservation, {{findings + "byte_start", J(R"("10")")}, {findings + "byte_end", J(R"("9")")}}),
       "invalid finding span"},
      {edited(kObservation, {{findings + "byte_end", removed}}), "incomplete finding span"},
      {edited(kObservation, {{findings + "byte_start", removed}}), "incomplete finding span"},
      {edited(kObservation, {{findings + "byte_start", J(R"("219")")}}), "<ok>"},  // an empty span
      {edited(kObservation, {{"evidence_commitment.response_capture", removed}}), "incomplete response commitment"},
      {edited(kObservation, {{"evidence_commitment.response_hash", removed}}), "incomplete response commitment"},
      {edited(kObservation, {{"evidence_commitment.response_hash", removed},
                             {"evidence_commitment.response_bytes", removed},
                             {"evidence_commitment.response_capture", removed}}),
       "<ok>"},
      {edited(kObservation, {{"sampling_decision.sample_value", J('"' + std::to_string(little_endian) + '"')}}),
       "invalid sampling tag/value"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(message_of(verify(sealed(value))), message) << message;
}

// A part may be written as an object or as an array of its members in order, and the rules must
// come out the same. An array can skip a middle member only with a null, which verify refuses
// first. So the case without `byte_end` drops `confidence` too, and those without
// `response_capture` drop the two hashes after it, leaving only members at the end absent.
TEST(AttestationV3Verify, PartsWrittenAsArraysAreJudgedAsObjects) {
  using namespace schemas;
  const std::string finding = "control_plane_results.controls.2.findings.0";
  using ToArray = json::Value (*)(const json::Value&, const std::string&);
  // What a position stands for depends on the record type, so each case carries the converter made
  // for the type of its part. The plain function pointer lets converters for different records
  // share one table.
  struct Case {
    json::Value object_form;
    std::string part;
    ToArray as_array;
    std::string message;
  };
  const Case cases[] = {
      {edited(kObservation, {{finding + ".byte_start", J(R"("219")")}, {finding + ".byte_end", J(R"("198")")}}),
       finding, with_part_as_array<ControlPlaneResultsV3_FindingUnchecked>, "invalid finding span"},
      {edited(kObservation, {{finding + ".byte_end", removed}, {finding + ".confidence", removed}}), finding,
       with_part_as_array<ControlPlaneResultsV3_FindingUnchecked>, "incomplete finding span"},
      {edited(kObservation, {{finding + ".byte_start", J(R"("219")")}, {finding + ".byte_end", J(R"("219")")}}),
       finding, with_part_as_array<ControlPlaneResultsV3_FindingUnchecked>, "<ok>"},
      {edited(kObservation, {{"control_plane_results.controls.3.score", J("0.5")}}), "control_plane_results.controls.3",
       with_part_as_array<ControlPlaneResultsV3_ControlUnchecked>, "failed execution has no score"},
      {edited(kReview, {{"control_plane_results.determination", J(R"({"decision":"allow"})")}}),
       "control_plane_results", with_part_as_array<ControlPlaneResultsV3Unchecked>,
       "review cannot redeliver an observation"},
      {edited(kObservation, {{"evidence_commitment.response_capture", removed},
                             {"evidence_commitment.translated_request_hash", removed},
                             {"evidence_commitment.delivered_response_hash", removed}}),
       "evidence_commitment", with_part_as_array<EvidenceCommitmentV3Unchecked>, "incomplete response commitment"},
      {edited(kObservation, {{"evidence_commitment.response_hash", removed},
                             {"evidence_commitment.response_bytes", removed},
                             {"evidence_commitment.response_capture", removed},
                             {"evidence_commitment.translated_request_hash", removed},
                             {"evidence_commitment.delivered_response_hash", removed}}),
       "evidence_commitment", with_part_as_array<EvidenceCommitmentV3Unchecked>, "<ok>"},
      {edited(kObservation, {{"sampling_decision.sample_value", J(R"("7")")}}), "sampling_decision",
       with_part_as_array<AttestationV3_SamplingUnchecked>, "invalid sampling tag/value"},
      {kObservation, "sampling_decision", with_part_as_array<AttestationV3_SamplingUnchecked>, "<ok>"},
  };
  for (const Case& c : cases) {
    // Converted first and sealed afterwards, because the signature covers the object as received
    // and the array form has other bytes. The object form runs beside it, so a wrong message for
    // the array alone points to reading by position.
    const json::Value array_form = c.as_array(c.object_form, c.part);
    EXPECT_EQ(message_of(verify(sealed(c.object_form))), c.message) << c.part;
    EXPECT_EQ(message_of(verify(sealed(array_form))), c.message)
        << json::write_compact(v3_test::at(array_form, c.part));
  }
}

// Nothing is sealed here, since validate_semantics looks at neither the hash nor the signature.
// Where two members are absent the message shows the order of the checks: without `policy_id` and
// `sid` it names `policy_id`. The last two cases hold both directions of one rule: level L2 needs
// a selection path, and a selection path needs L2.
TEST(AttestationV3Semantics, RestatedRecordRulesHoldOnTheirOwn) {
  // Rules the record validation already enforces: reached only by calling validate_semantics directly.
  const std::pair<json::Value, std::string> cases[] = {
      {edited(kObservation, {{"kind", J(R"("audit")")}}), "unsupported kind"},
      {edited(kObservation, {{"kind", J("1")}}), "unsupported kind"},
      {edited(kObservation, {{"kind", removed}}), "unsupported kind"},
      {edited(kObservation, {{"control_plane_results.determination", removed}}), "missing determination"},
      {edited(kObservation, {{"control_plane_results", J("[]")}}), "missing determination"},
      {edited(kObservation, {{"policy_id", removed}, {"sid", removed}}), "missing observation policy_id"},
      {edited(kObservation, {{"sid", removed}}), "missing observation sid"},
      {edited(kObservation, {{"sampling_decision", removed}}), "missing observation sampling_decision"},
      {edited(kReview, {{"supersedes", removed}}), "missing review linkage"},
      {edited(kEvent, {{"event", removed}}), "missing event context"},
      {edited(kEvent, {{"control_plane_results.determination", J(R"({"decision":"allow"})")}}),
       "event cannot claim control execution"},
      {edited(kObservation, {{"review", *kReview.find("review")}}), "review summary requires review kind"},
      {edited(kObservation, {{"event", *kEvent.find("event")}}), "event context requires event kind"},
      {edited(kObservation, {{"sampling_decision.selection_path", removed}}), "missing L2 selection path"},
      {edited(kObservation, {{"sampling_decision.level", J(R"("L1")")}}), "selection path requires L2"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(message_of(validate_semantics(value)), message) << message;
}

// Some numbers sit close to a bound: 1e19 fits in 64 bits and is refused for its floating-point
// spelling alone, while 18446744073709551616 is 2^64, one more than the largest value that fits.
// Written as a string, that same number gives the number parser's message instead.
TEST(AttestationV3Semantics, TrustsNothingAboutItsInput) {
  const std::string f = "control_plane_results.controls.2.findings.0.";
  // The controls given as an object carry a status and a score as an entry would, yet pass,
  // because no entries are taken from a value that is not a list. The event rule works the other
  // way round: it asks for a list that is there and empty, so an absent one and an object are
  // refused alike.
  const std::pair<json::Value, std::string> cases[] = {
      {J("null"), "unsupported kind"},
      {J("[]"), "unsupported kind"},
      {J(R"("observation")"), "unsupported kind"},
      // A short tag has no eight bytes to read; a tag that is no hex gives the decoder's error.
      {edited(kObservation, {{"sampling_decision.prf_tag", J(R"("00")")}}), "invalid sampling tag/value"},
      {edited(kObservation, {{"sampling_decision.prf_tag", J(R"("")")}}), "invalid sampling tag/value"},
      {edited(kObservation, {{"sampling_decision.prf_tag", J("7")}}), "invalid sampling tag/value"},
      {edited(kObservation, {{"sampling_decision.prf_tag", J(R"("0g")")}}), "Invalid character 'g' at position 1"},
      {edited(kObservation, {{"sampling_decision.prf_tag", J(R"("abc")")}}), "Odd number of digits"},
      {edited(kObservation, {{"sampling_decision", J("[]")}}), "invalid sampling tag/value"},
      // Numbers are read from their text, never through a double.
      {edited(kObservation, {{"sampling_decision.sample_value", J("1e19")}}),
       "invalid type: floating point `1e19`, expected a u64 decimal string or JSON integer"},
      {edited(kObservation, {{"sampling_decision.sample_value", J("18446744073709551616")}}),
       "invalid type: integer `18446744073709551616` as u128, expected a u64 decimal string or JSON integer"},
      {edited(kObservation, {{"sampling_decision.sample_value", removed}}),
       "invalid type: null, expected a u64 decimal string or JSON integer"},
      {edited(kObservation, {{f + "byte_start", J(R"("18446744073709551616")")}}),
       "number too large to fit in target type"},
      {edited(kObservation, {{f + "byte_start", J(R"("-1")")}}), "invalid digit found in string"},
      {edited(kObservation, {{f + "byte_end", J("1.8446744073709552e19")}}),
       "invalid type: floating point `1.8446744073709552e19`, expected a u64 decimal string or JSON integer"},
      // Lists that are not lists hold no entries; an event must show an empty list.
      {edited(kObservation, {{"control_plane_results.controls", J(R"({"status":"error","score":1})")}}), "<ok>"},
      {edited(kObservation, {{"control_plane_results.controls.2.findings", J(R"("byte_start")")}}), "<ok>"},
      {edited(kEvent, {{"control_plane_results.controls", J("{}")}}), "event cannot claim control execution"},
      {edited(kEvent, {{"control_plane_results.controls", removed}}), "event cannot claim control execution"},
      {edited(kEvent, {{"control_plane_results", J("7")}}), "event cannot claim control execution"},
      {edited(kObservation, {{"evidence_commitment", J(R"("response_hash")")}}), "<ok>"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(message_of(validate_semantics(value)), message) << message;
}

}  // namespace
}  // namespace varnel::attestation_v3
