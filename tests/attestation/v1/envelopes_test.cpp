/*
 * Builds signed observation and derived-event envelopes as JSON, reads them into typed envelopes
 * and checks what verify says. Each fixture's producer_json fills in the digest of the nested part
 * first and the signature last, because the signature covers the digest. The failure tables copy a
 * sound envelope, change it and compare the message, which fixes the order: header, shape, digest,
 * presence of a signature, signature. Beside this runs a second check, verify_wire_signature, that
 * works on the JSON alone; some tests show where its signed bytes and the typed ones part.
 */
#include <gtest/gtest.h>

#include "attestation/v1/derived_event_envelope.h"
#include "attestation/v1/observation_envelope.h"
#include "core/crypto.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::v1 {
namespace {

using test_support::key_from;
using test_support::message_of;
using test_support::parse;
using test_support::public_key_of;
using test_support::sign_b64;

// An object's members as the array form: `n` elements in declaration order, null for those absent.
json::Value as_array(const json::Value& object, std::span<const std::string_view> names, std::size_t n) {
  json::Array out;
  for (std::size_t i = 0; i < n; ++i) {
    // Array members are known by position alone, so an absent one needs a null in its place or
    // those after it would shift. n may not exceed the number of names; callers that want a longer
    // array add elements afterwards.
    const json::Value* v = object.find(names[i]);
    out.push_back(v ? *v : json::Value());
  }
  return json::Value::array(std::move(out));
}

// The type appears only in the return type, so callers have to name it. On failure the error is
// recorded and a default envelope returned, which lets the test go on.
template <class Envelope>
Envelope read_ok(const json::Value& v) {
  auto r = Envelope::read_from_value(v);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? *r : Envelope{};
}

template <class Envelope>
std::string read_error(const json::Value& v) {
  // Success is spelled "read", so accepted and refused inputs can share one table column.
  auto r = Envelope::read_from_value(v);
  return r ? std::string("read") : r.error();
}

// Two different digests, used for the subject and the evidence of one derived-event envelope, so
// the two members cannot be mixed up unnoticed.
const std::string kHex64a(64, 'a');
const std::string kHex64b(64, 'b');

// ---------------------------------------------------------------------------------------------------
// Observation envelope

// clang-format off
constexpr std::string_view kL0Members[] = {
    "schema_version", "artifact_type", "envelope_id",  "operation_id",   "operation_sequence",    "service_id",
    "operation_type", "timestamp_ns",  "evidence_hash", "cpr_hash",       "control_plane_results", "sampling_decision",
    "environment",    "logical_operation_key", "charter_hash", "epoch", "canary_cohort", "enclave_id", "verdict",
    "clock_source",   "snapshot_hash", "judge_snapshot_hash", "public_key", "key_id", "signature"};

class ObservationEnvelopeTest : public ::testing::Test {
 protected:
  const crypto::SigningKey key = key_from(11);

  // A producer's envelope in the normal form: integers as decimal strings, no null members, a correct
  // cpr_hash, signed over its wire signing bytes.
  json::Value producer_json(std::string_view score = "0.7") const {
    // The score is pasted in as text, which lets a test use a spelling that no float can hold.
    // cpr_hash starts out empty and is replaced below, once the results it covers can be read back
    // from v.
    json::Value v = parse(R"({"schema_version":"1.0.0","artifact_type":"varnel.l0_envelope.v1","envelope_id":"env-1",
      "operation_id":"op-1","operation_sequence":"7","service_id":"pellan","operation_type":"prompt",
      "timestamp_ns":"1700000000123456789","evidence_hash":")" + kHex64a + R"(","cpr_hash":"",
      "control_plane_results":{"schema_version":"cpr.v1","controls":[{"control_id":"pii","control_type":"detector",
        "stage":"input","status":"pass","score":)" + std::string(score) + R"(,"findings":[{"label":"email","byte_start":3,
        "byte_end":19,"confidence":0.5}],"triggers_review":false}]},
      "sampling_decision":{"level":"L1","sample_value":"42","prf_tag":"tag"},"environment":"prod","epoch":"12",
      "key_id":"any"})");
    // Goes through the typed reader, so the digest covers the widened floats and not the text as
    // written. It has to be set before signing, since cpr_hash is among the signed members.
    v.set("cpr_hash", json::Value::string(*ControlPlaneResultsV1::read_from_value(*v.find("control_plane_results"))->hash_hex()));
    v.set("public_key", json::Value::string(public_key_of(key)));
    // Signs v while it has no signature member. public_key and key_id are present but do not enter
    // the signed bytes.
    v.set("signature", json::Value::string(sign_b64(key, *wire_signing_bytes(v, kDomainL0Envelope))));
    return v;
  }

  ObservationEnvelopeV1 signed_envelope() const { return read_ok<ObservationEnvelopeV1>(producer_json()); }

  void resign(ObservationEnvelopeV1& e) const { e.signature = sign_b64(key, *e.signable_bytes()); }
};
// clang-format on

TEST_F(ObservationEnvelopeTest, SignedEnvelopeVerifiesInBothForms) {
  const json::Value producer = producer_json();
  const ObservationEnvelopeV1 object = read_ok<ObservationEnvelopeV1>(producer);
  EXPECT_EQ(message_of(object.verify()), "<ok>");
  // The typed bytes are the bytes a verifier holding only the JSON rebuilds.
  EXPECT_EQ(*object.signable_bytes(), *wire_signing_bytes(producer, kDomainL0Envelope));
  EXPECT_TRUE(verify_wire_signature(producer, kDomainL0Envelope).has_value());

  const ObservationEnvelopeV1 array = read_ok<ObservationEnvelopeV1>(as_array(producer, kL0Members, 25));
  EXPECT_EQ(*array.signable_bytes(), *object.signable_bytes());
  EXPECT_EQ(message_of(array.verify()), "<ok>");
  // epoch comes right after the null for charter_hash, so finding 12 here shows that the
  // placeholder took up its position and nothing shifted.
  EXPECT_EQ(array.epoch, "12");
  EXPECT_FALSE(array.charter_hash.has_value());
}

TEST_F(ObservationEnvelopeTest, VerifyFailures) {
  const ObservationEnvelopeV1 good = signed_envelope();
  const crypto::SigningKey other = key_from(12);
  // Edits a copy and keeps the old signature. A changed signed member therefore has a stale
  // signature too, and a message from an earlier check shows that this check runs first.
  auto edit = [&](auto change) {
    ObservationEnvelopeV1 e = good;
    change(e);
    return e;
  };
  // The same digest in capitals has to fail: verify compares the text, not the value it stands
  // for.
  std::string upper_cpr = good.cpr_hash;
  for (char& c : upper_cpr) c = static_cast<char>(std::toupper(c));

  struct Case {
    const char* name;
    ObservationEnvelopeV1 envelope;
    // The blank-status row also lacks a signature and has a stale digest, yet the status is named,
    // so shape comes first. The text "sig" is not valid base64 and counts as malformed, while an
    // empty signature decodes to no bytes and is refused as invalid. An altered key_id still
    // passes, because it is neither signed nor checked.
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"sound", good, "<ok>"},
      {"short version", edit([](auto& e) { e.schema_version = "1.0"; }), "unsupported v1 schema_version 1.0"},
      {"version with a space, type also wrong", edit([](auto& e) {
         e.schema_version = "1.0.0 ";
         e.artifact_type = "x";
       }),
       "unsupported v1 schema_version 1.0.0 "},
      {"derived-event type", edit([](auto& e) { e.artifact_type = "varnel.l2_envelope.v1"; }),
       "unsupported v1 artifact_type varnel.l2_envelope.v1"},
      {"blank status before the digest", edit([](auto& e) {
         e.control_plane_results.controls[0].status = " ";
         e.signature.reset();
       }),
       "status must be non-empty"},
      {"unsupported results version", edit([](auto& e) { e.control_plane_results.schema_version = "cpr.v2"; }),
       "unsupported control_plane_results schema_version"},
      {"cpr_hash in upper case", edit([&](auto& e) { e.cpr_hash = upper_cpr; }),
       "cpr_hash mismatch: signed " + upper_cpr + ", recomputed " + good.cpr_hash},
      {"score changed after hashing", edit([](auto& e) { e.control_plane_results.controls[0].score = 0.75f; }),
       "cpr_hash mismatch: signed " + good.cpr_hash + ", recomputed "},
      {"unsigned", edit([](auto& e) { e.signature.reset(); }), "v1 artifact is unsigned"},
      {"changed member", edit([](auto& e) { e.envelope_id = "env-2"; }), "invalid v1 signature"},
      {"changed optional member", edit([](auto& e) { e.environment = "staging"; }), "invalid v1 signature"},
      {"added optional member", edit([](auto& e) { e.verdict = "allow"; }), "invalid v1 signature"},
      {"changed sampling decision", edit([](auto& e) { e.sampling_decision.sample_value = 43; }), "invalid v1 signature"},
      {"wrong key", edit([&](auto& e) { e.public_key = public_key_of(other); }), "invalid v1 signature"},
      {"signed by another key", edit([&](auto& e) { e.signature = sign_b64(other, *e.signable_bytes()); }),
       "invalid v1 signature"},
      {"key not base64", edit([](auto& e) { e.public_key = "***"; }), "malformed v1 public_key"},
      {"31-byte key", edit([](auto& e) { e.public_key = base64::encode(std::string(31, 'k')); }),
       "malformed v1 public key bytes"},
      {"signature not base64", edit([](auto& e) { e.signature = "sig"; }), "malformed v1 signature"},
      {"empty signature", edit([](auto& e) { e.signature = ""; }), "invalid v1 signature"},
      {"key_id is not looked at", edit([](auto& e) { e.key_id = ""; }), "<ok>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string msg = message_of(c.envelope.verify());
    // Matching by prefix is needed for the changed score, whose recomputed digest is not written
    // out in the table. A row expecting "<ok>" must match in full.
    EXPECT_TRUE(msg.starts_with(c.message) && (c.message != "<ok>" || msg == "<ok>")) << c.name << ": " << msg;
  }
}

TEST_F(ObservationEnvelopeTest, SignableBytes) {
  const ObservationEnvelopeV1 good = signed_envelope();
  const std::string bytes = *good.signable_bytes();
  EXPECT_TRUE(bytes.starts_with("varnel.v1.l0_envelope\n{\"artifact_type\":")) << bytes;
  // Scores are signed as their shortest float decimal but digested widened.
  EXPECT_NE(bytes.find(R"("score":0.7,)"), std::string::npos);
  // Signed as a string, like the timestamp and the sample value. Written as numbers they would go
  // through a double, as the byte offsets of the findings do, and 1700000000123456789 is well
  // above 2^53, where digits get lost.
  EXPECT_NE(bytes.find(R"("operation_sequence":"7")"), std::string::npos);
  EXPECT_NE(bytes.find(R"("sample_value":"42")"), std::string::npos);
  EXPECT_NE(bytes.find(R"("triggers_review":false)"), std::string::npos);
  // The bare names are searched for, not name and value, so the member may not appear even empty
  // or null.
  for (const char* unsigned_member : {"public_key", "key_id", "signature"})
    EXPECT_EQ(bytes.find(unsigned_member), std::string::npos) << unsigned_member;

  ObservationEnvelopeV1 other_keys = good;
  other_keys.public_key = "x";
  other_keys.key_id = "y";
  // signable_bytes works without a signature, which it must, since the signature is made from its
  // result.
  other_keys.signature.reset();
  EXPECT_EQ(*other_keys.signable_bytes(), bytes);

  // Integers in any accepted spelling are signed as plain digits; null and absent optionals alike.
  json::Value variant = producer_json();
  variant.set("operation_sequence", json::Value::number("7"));
  // A plus sign and a leading zero are accepted here and vanish: the signed digits are
  // 1700000000123456789 again. The number 7 and the string "+7" likewise both end as "7".
  variant.set("timestamp_ns", json::Value::string("+01700000000123456789"));
  variant.set("charter_hash", json::Value::null());
  EXPECT_EQ(*read_ok<ObservationEnvelopeV1>(variant).signable_bytes(), bytes);
  variant.set("operation_sequence", json::Value::string("+7"));
  EXPECT_EQ(*read_ok<ObservationEnvelopeV1>(variant).signable_bytes(), bytes);

  // A producer that signs the text as written gets another preimage for a score that is no float.
  const json::Value precise = producer_json("0.123456789");
  // 0.123456789 lies between two floats. Reading rounds it and the typed bytes hold 0.12345679,
  // while the wire bytes keep the producer's digits. cpr_hash still matches, as the producer
  // computed it through the same reader, so verify gets past the digest and fails at the
  // signature.
  const ObservationEnvelopeV1 typed = read_ok<ObservationEnvelopeV1>(precise);
  EXPECT_NE(typed.signable_bytes()->find(R"("score":0.12345679,)"), std::string::npos);
  EXPECT_NE(*typed.signable_bytes(), *wire_signing_bytes(precise, kDomainL0Envelope));
  EXPECT_EQ(message_of(typed.verify()), "invalid v1 signature");
}

TEST_F(ObservationEnvelopeTest, NullMemberInTheSignedBytes) {
  // Signed over bytes that hold "environment":null: the typed envelope drops the null and fails.
  json::Value v = producer_json();
  v.set("environment", json::Value::null());
  // The signature from producer_json covered "prod", so it has to be made again after the change.
  // Now the wire check passes, and only the typed form, which signs null and absent alike,
  // disagrees.
  v.set("signature", json::Value::string(sign_b64(key, *wire_signing_bytes(v, kDomainL0Envelope))));
  EXPECT_TRUE(verify_wire_signature(v, kDomainL0Envelope).has_value());
  EXPECT_EQ(message_of(read_ok<ObservationEnvelopeV1>(v).verify()), "invalid v1 signature");
}

TEST_F(ObservationEnvelopeTest, Reading) {
  const json::Value producer = producer_json();
  // Takes at most the 25 known names and lets resize supply the rest, so n = 26 ends in one extra
  // null.
  auto array_of = [&](std::size_t n) {
    json::Value a = as_array(producer, kL0Members, std::min<std::size_t>(n, 25));
    a.as_array().resize(n);
    return a;
  };
  auto without = [&](std::string_view name) { return test_support::without_member(producer, name); };
  auto with = [&](std::string_view name, json::Value member) {
    return test_support::with_member(producer, name, std::move(member));
  };
  // Follows declaration order, the same as kL0Members. The reader's message lists the fields this
  // way, so a new member has to be added in both places.
  const std::string l0_list =
      "`schema_version`, `artifact_type`, `envelope_id`, `operation_id`, `operation_sequence`, `service_id`, "
      "`operation_type`, `timestamp_ns`, `evidence_hash`, `cpr_hash`, `control_plane_results`, `sampling_decision`, "
      "`environment`, `logical_operation_key`, `charter_hash`, `epoch`, `canary_cohort`, `enclave_id`, `verdict`, "
      "`clock_source`, `snapshot_hash`, `judge_snapshot_hash`, `public_key`, `key_id`, `signature`";
  struct Case {
    const char* name;
    json::Value value;
    // For short arrays the length reported is the place of the first element that is needed but
    // not there. With 12 elements the ten optional members from environment to judge_snapshot_hash
    // default, and public_key at index 22 is the first one missed, hence 22 and not 12. With 11,
    // sampling_decision at index 11 is missed at once. The signature may be left out of an object
    // but not out of an array.
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"25 elements", array_of(25), "read"},
      {"26 elements", array_of(26), "invalid length 26, expected fewer elements in array"},
      {"24 elements", array_of(24), "invalid length 24, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"23 elements", array_of(23), "invalid length 23, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"22 elements", array_of(22), "invalid length 22, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"12 elements", array_of(12), "invalid length 22, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"11 elements", array_of(11), "invalid length 11, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"no elements", array_of(0), "invalid length 0, expected struct ObservationEnvelopeV1 with 25 elements"},
      {"not a record", json::Value::boolean(true), "invalid type: boolean `true`, expected struct ObservationEnvelopeV1"},
      {"transparency_proofs", with("transparency_proofs", json::Value::object()),
       "unknown field `transparency_proofs`, expected one of " + l0_list},
      {"no signature", without("signature"), "read"},
      {"no key_id", without("key_id"), "missing field `key_id`"},
      {"no cpr_hash, no public_key", without("cpr_hash"), "missing field `cpr_hash`"},
      {"required string null", with("envelope_id", json::Value()), "invalid type: null, expected a string"},
      {"epoch as a number", with("epoch", json::Value::integer(12)), "invalid type: number, expected a string"},
      {"sequence negative", with("operation_sequence", json::Value::integer(-1)), "expected non-negative u64"},
      {"sequence with a point", with("operation_sequence", json::Value::string("7.0")), "invalid digit found in string"},
      {"timestamp null", with("timestamp_ns", json::Value()),
       "invalid type: null, expected a u128 decimal string or JSON integer"},
      {"results read by their own rules", with("control_plane_results", parse(R"(["cpr.v1"])")),
       "invalid length 1, expected struct ControlPlaneResultsV1 with 2 elements"},
      {"sampling decision unknown member", with("sampling_decision", parse(R"({"level":"L0","rate":1})")),
       "unknown field `rate`, expected one of `level`, `sample_value`, `prf_tag`"},
      {"sampling decision missing", with("sampling_decision", parse(R"({"prf_tag":"t"})")), "missing field `level`"},
      {"sampling decision short", with("sampling_decision", parse(R"(["L0","1"])")),
       "invalid length 2, expected struct SamplingDecisionV1 with 3 elements"},
      {"sampling decision not a record", with("sampling_decision", json::Value::string("L0")),
       "invalid type: string \"L0\", expected struct SamplingDecisionV1"},
      {"sample value too large", with("sampling_decision", parse(R"(["L0","18446744073709551616","t"])")),
       "number too large to fit in target type"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(read_error<ObservationEnvelopeV1>(c.value), c.message) << c.name;

  // Without a signature the envelope reads, and fails only once header, shape and digest passed.
  EXPECT_EQ(message_of(read_ok<ObservationEnvelopeV1>(without("signature")).verify()), "v1 artifact is unsigned");
}

// ---------------------------------------------------------------------------------------------------
// Derived-event envelope

constexpr std::string_view kL2Members[] = {
    "schema_version", "artifact_type", "envelope_id",   "subject_attestation_hash",
    "event_type",     "timestamp_ns",  "evidence_hash", "event_hash",
    "event_payload",  "environment",   "public_key",    "key_id",
    "signature"};

// Same scheme as the observation fixture, with a free-form payload in place of control plane
// results.
class DerivedEventEnvelopeTest : public ::testing::Test {
 protected:
  const crypto::SigningKey key = key_from(21);

  // The payload is raw JSON text, so a test can choose its spacing, its member order or a bare
  // null.
  json::Value producer_json(std::string_view payload = R"({"kind":"drift","score":1.5,"tags":["a","b"]})") const {
    json::Value v = parse(R"({"schema_version":"1.0.0","artifact_type":"varnel.l2_envelope.v1","envelope_id":"ev-1",
      "subject_attestation_hash":")" +
                          kHex64a + R"(","event_type":"drift.detected","timestamp_ns":"5",
      "evidence_hash":")" +
                          kHex64b + R"(","event_hash":"","event_payload":)" + std::string(payload) + R"(,
      "environment":"prod","key_id":"kid"})");
    // The digest is taken over the canonical form of the payload, not over the text passed in, and
    // has to be in place before the envelope is signed.
    v.set("event_hash", json::Value::string(crypto::sha256_hex(*crypto::canonical_json(*v.find("event_payload")))));
    v.set("public_key", json::Value::string(public_key_of(key)));
    v.set("signature", json::Value::string(sign_b64(key, *wire_signing_bytes(v, kDomainL2Envelope))));
    return v;
  }
};

TEST_F(DerivedEventEnvelopeTest, SignedEnvelopeVerifiesInBothForms) {
  const json::Value producer = producer_json();
  const DerivedEventEnvelopeV1 object = read_ok<DerivedEventEnvelopeV1>(producer);
  EXPECT_EQ(message_of(object.verify()), "<ok>");
  EXPECT_EQ(*object.signable_bytes(), *wire_signing_bytes(producer, kDomainL2Envelope));
  const DerivedEventEnvelopeV1 array = read_ok<DerivedEventEnvelopeV1>(as_array(producer, kL2Members, 13));
  EXPECT_EQ(message_of(array.verify()), "<ok>");
  EXPECT_EQ(array.event_payload, object.event_payload);
  EXPECT_TRUE(object.signable_bytes()->starts_with("varnel.v1.l2_envelope\n{\"artifact_type\":"));
}

TEST_F(DerivedEventEnvelopeTest, VerifyFailures) {
  const DerivedEventEnvelopeV1 good = read_ok<DerivedEventEnvelopeV1>(producer_json());
  // Leaves digest and signature as they were, so changing the payload alone trips the digest
  // before the signature is reached.
  auto edit = [&](auto change) {
    DerivedEventEnvelopeV1 e = good;
    change(e);
    return e;
  };
  std::string upper_event = good.event_hash;
  for (char& c : upper_event) c = static_cast<char>(std::toupper(c));
  const std::string null_hash = crypto::sha256_hex("null");

  struct Case {
    const char* name;
    DerivedEventEnvelopeV1 envelope;
    // Where a row breaks two things, the message tells which check is first. The upper-case
    // event_hash comes with the payload [1e400], which cannot be hashed, and still gets the hex
    // message, so the shape is checked before any hashing. The off-curve key has the right 32
    // bytes and is refused with the words used for a 31-byte key in the observation table.
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"sound", good, "<ok>"},
      {"short version", edit([](auto& e) {
         e.schema_version = "1.0";
         e.artifact_type = "?";
       }),
       "unsupported v1 schema_version 1.0"},
      {"observation type", edit([](auto& e) { e.artifact_type = "varnel.l0_envelope.v1"; }),
       "unsupported v1 artifact_type varnel.l0_envelope.v1"},
      {"subject hash short", edit([](auto& e) { e.subject_attestation_hash.pop_back(); }),
       "subject_attestation_hash must be 64 lowercase hex characters"},
      {"evidence hash upper case", edit([](auto& e) { e.evidence_hash[0] = 'B'; }),
       "evidence_hash must be 64 lowercase hex characters"},
      {"event hash upper case, before hashing", edit([&](auto& e) {
         e.event_hash = upper_event;
         e.event_payload = parse("[1e400]");
       }),
       "event_hash must be 64 lowercase hex characters"},
      {"payload out of the double range", edit([](auto& e) { e.event_payload = parse("[1e400]"); }),
       "canonicalize v1 payload"},
      {"payload changed", edit([](auto& e) { e.event_payload = parse(R"({"kind":"drift"})"); }),
       "event_hash mismatch: signed " + good.event_hash + ", recomputed " +
           crypto::sha256_hex(R"({"kind":"drift"})")},
      {"unsigned", edit([](auto& e) { e.signature.reset(); }), "v1 artifact is unsigned"},
      {"changed member", edit([](auto& e) { e.event_type = "drift.cleared"; }), "invalid v1 signature"},
      {"environment removed", edit([](auto& e) { e.environment.reset(); }), "invalid v1 signature"},
      {"wrong key", edit([](auto& e) { e.public_key = public_key_of(key_from(22)); }), "invalid v1 signature"},
      {"key not base64", edit([](auto& e) { e.public_key = "A"; }), "malformed v1 public_key"},
      {"key off the curve", edit([](auto& e) { e.public_key = base64::encode(std::string("\x02") + std::string(31, '\0')); }),
       "malformed v1 public key bytes"},
      {"signature not base64", edit([](auto& e) { e.signature = "!"; }), "malformed v1 signature"},
      {"wrong key_id is not looked at", edit([](auto& e) { e.key_id = "nope"; }), "<ok>"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string msg = message_of(c.envelope.verify());
    EXPECT_TRUE(msg.starts_with(c.message) && (c.message != "<ok>" || msg == "<ok>")) << c.name << ": " << msg;
  }

  // The table compares the outer message only; here the underlying cause is looked at. 1e400 is
  // beyond the largest double, about 1.8e308, and turns into infinity, which the canonical writer
  // refuses.
  auto payload_failure = edit([](auto& e) { e.event_payload = parse("[1e400]"); }).verify();
  ASSERT_FALSE(payload_failure.has_value());
  EXPECT_EQ(payload_failure.error().causes().front(),
            "serialization error: NaN and +/-Infinity are not permitted in JSON");
}

TEST_F(DerivedEventEnvelopeTest, PayloadDigestAndSignableBytes) {
  // A null payload is a value: its digest is that of the four bytes "null".
  const DerivedEventEnvelopeV1 null_payload = read_ok<DerivedEventEnvelopeV1>(producer_json("null"));
  EXPECT_TRUE(null_payload.event_payload.is_null());
  EXPECT_EQ(null_payload.event_hash, crypto::sha256_hex("null"));
  EXPECT_EQ(message_of(null_payload.verify()), "<ok>");

  // Member order, white space and another spelling of the same double change nothing.
  const DerivedEventEnvelopeV1 a = read_ok<DerivedEventEnvelopeV1>(producer_json(R"({"kind":"drift","score":1.5})"));
  // Sorting puts kind before score and 1.50 is written as 1.5, so both payloads reach the same
  // canonical text.
  const DerivedEventEnvelopeV1 b =
      read_ok<DerivedEventEnvelopeV1>(producer_json(R"({ "score" : 1.50 , "kind":"drift" })"));
  EXPECT_EQ(a.event_hash, b.event_hash);
  EXPECT_EQ(*a.signable_bytes(), *b.signable_bytes());

  // The time in any accepted spelling is signed as digits; null and absent environment sign alike.
  json::Value v = producer_json();
  const std::string bytes = *read_ok<DerivedEventEnvelopeV1>(v).signable_bytes();
  EXPECT_NE(bytes.find(R"("timestamp_ns":"5")"), std::string::npos);
  // producer_json wrote the time as the string "5". A JSON integer and "+5" are read as the same
  // number, and the signed bytes keep no trace of the spelling.
  v.set("timestamp_ns", json::Value::integer(5));
  EXPECT_EQ(*read_ok<DerivedEventEnvelopeV1>(v).signable_bytes(), bytes);
  v.set("timestamp_ns", json::Value::string("+5"));
  EXPECT_EQ(*read_ok<DerivedEventEnvelopeV1>(v).signable_bytes(), bytes);

  json::Value absent = producer_json();
  // Erased from JSON that was already signed, so the old signature no longer fits. That does not
  // matter for comparing signable bytes, but a new signature is needed before verify is called.
  absent.erase("environment");
  json::Value null_env = absent;
  null_env.set("environment", json::Value());
  EXPECT_EQ(*read_ok<DerivedEventEnvelopeV1>(absent).signable_bytes(),
            *read_ok<DerivedEventEnvelopeV1>(null_env).signable_bytes());
  // Signed without the member, the null one passes the typed check but not the check over its JSON.
  absent.set("signature", json::Value::string(sign_b64(key, *wire_signing_bytes(absent, kDomainL2Envelope))));
  // The signature made for the text without environment is put on the one with null. The typed
  // form drops the null and finds the same bytes; the wire check keeps it and does not.
  null_env.set("signature", *absent.find("signature"));
  EXPECT_EQ(message_of(read_ok<DerivedEventEnvelopeV1>(null_env).verify()), "<ok>");
  EXPECT_EQ(message_of(verify_wire_signature(null_env, kDomainL2Envelope)), "invalid v1 signature");
}

TEST_F(DerivedEventEnvelopeTest, PayloadTooDeepToReadBack) {
  // A payload built in memory deeper than any text the reader accepts: the wire text cannot be read back.
  DerivedEventEnvelopeV1 e = read_ok<DerivedEventEnvelopeV1>(producer_json());
  json::Value deep;
  // Each pass wraps the value so far in one more array, ending with a null inside 130 arrays.
  for (int i = 0; i < 130; ++i) deep = json::Value::array({std::move(deep)});
  e.event_payload = deep;
  // The digest is brought up to date so that verify gets past the hash comparison; writing this
  // depth works, and what fails is reading it back. The signature is stale, but the reparse error
  // comes before it is checked.
  e.event_hash = crypto::sha256_hex(*crypto::canonical_json(deep));
  auto r = e.verify();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "reparse v1 artifact (wire)");
  ASSERT_EQ(r.error().causes().size(), 1u);
}

TEST_F(DerivedEventEnvelopeTest, Reading) {
  const json::Value producer = producer_json();
  // Names run out at 13, so the fourteenth element comes from resize and is null.
  auto array_of = [&](std::size_t n) {
    json::Value a = as_array(producer, kL2Members, std::min<std::size_t>(n, 13));
    a.as_array().resize(n);
    return a;
  };
  auto with = [&](std::string_view name, json::Value member) {
    return test_support::with_member(producer, name, std::move(member));
  };
  auto without = [&](std::string_view name) { return test_support::without_member(producer, name); };
  struct Case {
    const char* name;
    json::Value value;
    // The counts work as for the observation envelope: with 9 elements the optional environment at
    // index 9 defaults and public_key at index 10 is missed, so the message says 10. A null
    // payload reads while a missing one is refused, so presence is judged apart from value. Forty
    // nines exceed the 128-bit maximum, which has 39 digits.
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"13 elements", array_of(13), "read"},
      {"14 elements", array_of(14), "invalid length 14, expected fewer elements in array"},
      {"12 elements", array_of(12), "invalid length 12, expected struct DerivedEventEnvelopeV1 with 13 elements"},
      {"11 elements", array_of(11), "invalid length 11, expected struct DerivedEventEnvelopeV1 with 13 elements"},
      {"10 elements", array_of(10), "invalid length 10, expected struct DerivedEventEnvelopeV1 with 13 elements"},
      {"9 elements", array_of(9), "invalid length 10, expected struct DerivedEventEnvelopeV1 with 13 elements"},
      {"8 elements", array_of(8), "invalid length 8, expected struct DerivedEventEnvelopeV1 with 13 elements"},
      {"not a record", json::Value::string("x"), "invalid type: string \"x\", expected struct DerivedEventEnvelopeV1"},
      {"transparency_proofs", with("transparency_proofs", json::Value()),
       "unknown field `transparency_proofs`, expected one of `schema_version`, `artifact_type`, `envelope_id`, "
       "`subject_attestation_hash`, `event_type`, `timestamp_ns`, `evidence_hash`, `event_hash`, `event_payload`, "
       "`environment`, `public_key`, `key_id`, `signature`"},
      {"no payload", without("event_payload"), "missing field `event_payload`"},
      {"null payload", with("event_payload", json::Value()), "read"},
      {"no signature", without("signature"), "read"},
      {"no environment", without("environment"), "read"},
      {"no public_key", without("public_key"), "missing field `public_key`"},
      {"timestamp beyond 128 bits", with("timestamp_ns", json::Value::string(std::string(40, '9'))),
       "number too large to fit in target type"},
      {"timestamp as a float", with("timestamp_ns", json::Value::number("1.5")),
       "invalid type: floating point `1.5`, expected a u128 decimal string or JSON integer"},
      {"event_type as an array", with("event_type", json::Value::array()), "invalid type: sequence, expected a string"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(read_error<DerivedEventEnvelopeV1>(c.value), c.message) << c.name;
  // An absent signature is no reading error. verify reports it here because header, shape and
  // digest of this otherwise sound envelope have passed.
  EXPECT_EQ(message_of(read_ok<DerivedEventEnvelopeV1>(without("signature")).verify()), "v1 artifact is unsigned");
}

}  // namespace
}  // namespace varnel::v1
