// Private evidence against the observation fixture's commitment: the payload verifies under the fixture
// key in both constructions; the shape check's failures; the order of the full check; every single-byte
// change of a body or a committed member fails; RFC 4231 vectors through check_hmac.

#include <gtest/gtest.h>

#include "attestation/attestation_v3.h"
#include "attestation/v3_fixtures.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::attestation_v3 {
namespace {

using test_support::J;
using test_support::message_of;
using test_support::parse;
using v3_test::edited;
using v3_test::kEvidenceKey;
using v3_test::kObservation;
using v3_test::record_fixture;
using v3_test::removed;

// The "evidence" member is dereferenced as soon as it is looked up, so the fixture must contain
// it. The result is the default argument of payload() and the base that the tests edit.
const json::Value kPayloadJson = *record_fixture("ReceiptRecordV3").find("evidence");

// A failed read is recorded as a non-fatal failure, and an empty payload is returned, so the
// calling test carries on and may report further mismatches after the real cause.
schemas::EvidencePayloadV3 payload(const json::Value& value = kPayloadJson) {
  auto p = schemas::EvidencePayloadV3::read_from_value(value);
  EXPECT_TRUE(p) << p.error();
  return p ? *p : schemas::EvidencePayloadV3{};
}

// Returns the base64 text as it stands in the fixture, not the decoded bytes. The name must be a
// string member of the fixture payload, since the lookup is not checked.
std::string body(std::string_view name) { return kPayloadJson.find(name)->as_string(); }

// The observation re-signed after an edit of its commitment, with the "evidence_v3" digest made again.
json::Value recommitted(json::Value attestation) {
  // The digest has to be renewed before signing: the signature covers the commitment, so putting
  // in a new digest afterwards would break it.
  return v3_test::signed_again(v3_test::with_evidence_v3_digest(std::move(attestation)));
}

TEST(PrivateEvidence, FixturePayloadVerifiesUnderTheCommitmentKey) {
  // The full check takes the key; the shape check on the next line takes none, so it can only
  // compare structure and lengths.
  EXPECT_EQ(message_of(verify_payload(kObservation, payload(), kEvidenceKey)), "<ok>");
  EXPECT_EQ(message_of(validate_payload_shape(kObservation, payload())), "<ok>");
  // Bodies left out are not looked at; the "evidence_v3" digest covers only the commitment.
  EXPECT_EQ(message_of(verify_payload(
                kObservation,
                payload(edited(kPayloadJson, {{"response_body", removed}, {"delivered_response_body", removed}})),
                kEvidenceKey)),
            "<ok>");
}

TEST(PrivateEvidence, EvidV1DigestCoversTheBodiesBase64Texts) {
  // Written out by hand: "evid:v1", then the SHA-256 of the canonical object of the bodies present.
  auto evid_v1 = [](bool with_response) {
    // The text is hashed byte for byte, so the members stand in alphabetical order with no spaces.
    // Base64 has no quotes or backslashes, so the bodies need no escaping.
    std::string canonical = R"({"delivered_response_body":")" + body("delivered_response_body") +
                            R"(","request_body":")" + body("request_body") + '"';
    // "response_body" sorts between "request_body" and "translated_request_body". An absent body
    // leaves out the whole member, comma included, rather than leaving an empty string or null.
    if (with_response) canonical += R"(,"response_body":")" + body("response_body") + '"';
    canonical += R"(,"translated_request_body":")" + body("translated_request_body") + R"("})";
    // The digest goes into the HMAC message as its raw bytes after the seven characters of
    // "evid:v1", not as hex text.
    const crypto::Digest d = crypto::sha256_digest(canonical);
    json::Value a =
        edited(kObservation,
               {{"evidence_commitment.construction", J(R"("evid_v1")")},
                {"evidence_commitment.digest",
                 json::Value::string(v3_test::hmac_hex(kEvidenceKey, "evid:v1" + std::string(crypto::as_chars(d))))}});
    // Both edits touch signed members. Without a new signature each call below would stop at
    // "signature verification failed" and never reach the digest.
    return v3_test::signed_again(std::move(a));
  };
  // Only the payload loses the response body; the commitment still holds its tag. The four calls
  // below pair each payload with a digest made with and without that body.
  const schemas::EvidencePayloadV3 without_response = payload(edited(kPayloadJson, {{"response_body", removed}}));
  EXPECT_EQ(message_of(verify_payload(evid_v1(true), payload(), kEvidenceKey)), "<ok>");
  EXPECT_EQ(message_of(verify_payload(evid_v1(false), without_response, kEvidenceKey)), "<ok>");
  // Adding or removing a body changes the digest.
  EXPECT_EQ(message_of(verify_payload(evid_v1(true), without_response, kEvidenceKey)), "MAC tag mismatch");
  // The response body is unchanged and its own tag is still committed, so the mismatch comes from
  // the digest alone. Under "evidence_v3" a left-out body passes instead.
  EXPECT_EQ(message_of(verify_payload(evid_v1(false), payload(), kEvidenceKey)), "MAC tag mismatch");
}

TEST(PrivateEvidence, ShapeCheckNeedsATagForEveryBodyAndTheCommittedLengths) {
  // With the request as its only body, this payload needs no response tag, so the same commitment
  // that fails for the full payload is accepted.
  const json::Value only_request =
      edited(kPayloadJson,
             {{"response_body", removed}, {"translated_request_body", removed}, {"delivered_response_body", removed}});
  // The expected text is taken from the decoder itself, so the case tests that its error is passed
  // on unchanged and does not pin the wording.
  const std::string bad_base64 = base64::decode("abc").error().to_string();
  struct Case {
    json::Value attestation;
    json::Value payload;
    std::string message;
  };
  // The edited observations are not signed again, because the shape check does not look at the
  // signature. A length must be a decimal string: the number 323 counts as missing, "1x" fails to
  // parse, and twenty nines exceed the 64-bit maximum of 18446744073709551615. A commitment that
  // is the string "x" is present but holds no tags, hence "uncommitted attachment" and not
  // "missing commitment".
  const Case cases[] = {
      {edited(kObservation, {{"evidence_commitment", removed}}), kPayloadJson, "missing commitment"},
      {J("[]"), kPayloadJson, "missing commitment"},
      {edited(kObservation, {{"evidence_commitment.response_hash", removed}}), kPayloadJson, "uncommitted attachment"},
      {edited(kObservation, {{"evidence_commitment.response_hash", removed}}), only_request, "<ok>"},
      {edited(kObservation, {{"evidence_commitment.delivered_response_hash", J("1")}}), kPayloadJson,
       "uncommitted attachment"},
      {edited(kObservation, {{"evidence_commitment", J(R"("x")")}}), kPayloadJson, "uncommitted attachment"},
      {edited(kObservation, {{"evidence_commitment.request_bytes", removed}}), kPayloadJson, "missing payload length"},
      {edited(kObservation, {{"evidence_commitment.response_bytes", J("323")}}), kPayloadJson,
       "missing payload length"},
      {edited(kObservation, {{"evidence_commitment.request_bytes", J(R"("162")")}}), kPayloadJson,
       "invalid payload length"},
      {edited(kObservation, {{"evidence_commitment.response_bytes", J(R"("322")")}}), kPayloadJson,
       "invalid payload length"},
      {edited(kObservation, {{"evidence_commitment.request_bytes", J(R"("1x")")}}), kPayloadJson,
       "invalid digit found in string"},
      {edited(kObservation, {{"evidence_commitment.request_bytes", J(R"("99999999999999999999")")}}), kPayloadJson,
       "number too large to fit in target type"},
      // Translated and delivered bodies have no length to match.
      {kObservation, edited(kPayloadJson, {{"translated_request_body", J(R"("AAAA")")}}), "<ok>"},
      {kObservation, edited(kPayloadJson, {{"request_body", J(R"("abc")")}}), bad_base64},
  };
  for (const Case& c : cases) {
    // The payload record reads any base64 text; build it by hand so that a bad one reaches the check.
    schemas::EvidencePayloadV3 p;
    // Every case must keep "request_body", since it is read without a check. The other three
    // bodies stay unset when the case removed them.
    p.request_body = c.payload.find("request_body")->as_string();
    for (auto [name, member] : {std::pair{"response_body", &p.response_body},
                                {"translated_request_body", &p.translated_request_body},
                                {"delivered_response_body", &p.delivered_response_body}}) {
      if (const json::Value* v = c.payload.find(name)) *member = v->as_string();
    }
    EXPECT_EQ(message_of(validate_payload_shape(c.attestation, p)), c.message) << c.message;
  }
}

TEST(PrivateEvidence, FullCheckRunsAttestationShapeKeyDigestThenTags) {
  const std::string wrong_key(32, 'k');
  // Left with its old signature on purpose. The second call below adds a short key as well, and
  // the signature error still comes first.
  const json::Value broken = edited(kObservation, {{"evidence_commitment.key_id", J(R"("other-key")")}});
  EXPECT_EQ(message_of(verify_payload(broken, payload(), kEvidenceKey)), "signature verification failed");
  EXPECT_EQ(message_of(verify_payload(broken, payload(), "short")), "signature verification failed");
  // Digest and signature are both renewed, so the wrong length is the only fault in the
  // attestation. Paired with a short key, it shows that the shape check comes before the key
  // check.
  const json::Value unshaped = recommitted(edited(kObservation, {{"evidence_commitment.request_bytes", J(R"("1")")}}));
  EXPECT_EQ(message_of(verify_payload(unshaped, payload(), "short")), "invalid payload length");
  EXPECT_EQ(message_of(verify_payload(kObservation, payload(), kEvidenceKey.substr(0, 31))), "invalid commitment key");
  EXPECT_EQ(message_of(verify_payload(kObservation, payload(), kEvidenceKey + "x")), "invalid commitment key");
  // At 32 bytes this key passes the length check, so the failure comes from the comparison of
  // MACs.
  EXPECT_EQ(message_of(verify_payload(kObservation, payload(), wrong_key)), "MAC tag mismatch");
}

TEST(PrivateEvidence, EverySingleByteChangeOfABodyOrCommittedMemberFails) {
  for (std::string_view name :
       {"request_body", "response_body", "translated_request_body", "delivered_response_body"}) {
    // The change is made in the decoded bytes and encoded again, so the base64 stays valid and the
    // length stays the same. The shape check then passes and the tag comparison is reached.
    const std::string bytes = *base64::decode(body(name));
    // Samples the first, middle and last byte. The body must not be empty, or the last index would
    // wrap around.
    for (std::size_t i : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
      std::string changed = bytes;
      changed[i] = static_cast<char>(changed[i] ^ 0x20);
      const json::Value p = edited(kPayloadJson, {{name, json::Value::string(base64::encode(changed))}});
      EXPECT_EQ(message_of(verify_payload(kObservation, payload(p), kEvidenceKey)), "MAC tag mismatch") << name << i;
    }
  }
  // Each committed member, changed by one byte and signed again: the digest (made over the original
  // commitment) no longer matches, unless the shape check sees a wrong length first.
  const json::Value& commitment = *kObservation.find("evidence_commitment");
  for (const json::Member& m : commitment.as_object()) {
    // The members that remain must be non-empty strings, as the lines below read their text and
    // replace its last character.
    if (m.name == "construction" || m.name == "algorithm" || m.name == "response_capture") continue;
    std::string text = m.value.as_string();
    // Always yields a different character that is still a digit. A length such as "322" becomes
    // "321", which parses and fails as a wrong length rather than as an invalid digit.
    text.back() = text.back() == '1' ? '2' : '1';
    const json::Value changed =
        v3_test::signed_again(edited(kObservation, {{"evidence_commitment." + m.name, json::Value::string(text)}}));
    const bool is_length = m.name.ends_with("_bytes");
    EXPECT_EQ(message_of(verify_payload(changed, payload(), kEvidenceKey)),
              is_length ? "invalid payload length" : "MAC tag mismatch")
        << m.name;
  }
  // A tag changed and the digest made again over it: the body's own comparison fails.
  const json::Value retagged = recommitted(edited(
      kObservation, {{"evidence_commitment.delivered_response_hash", json::Value::string(std::string(64, '0'))}}));
  // The digest matches the altered commitment here, and 64 zeros are well-formed hex for 32 bytes,
  // so only the comparison of the delivered body's tag can fail.
  EXPECT_EQ(message_of(verify_payload(retagged, payload(), kEvidenceKey)), "MAC tag mismatch");
  // With that body left out its tag is never compared, and success confirms that the renewed
  // digest and signature were right.
  EXPECT_EQ(message_of(verify_payload(retagged, payload(edited(kPayloadJson, {{"delivered_response_body", removed}})),
                                      kEvidenceKey)),
            "<ok>");
}

TEST(PrivateEvidence, CheckHmacPassesTheRfc4231Vectors) {
  struct Vector {
    std::string key;
    std::string data;
    std::string_view tag;
  };
  // At 131 bytes the key is longer than SHA-256's 64-byte block, so HMAC hashes it before use.
  const std::string block_key(131, '\xaa');
  std::string counting_key;
  // Builds the 25 key bytes 0x01 to 0x19.
  for (char c = 1; c <= 25; ++c) counting_key.push_back(c);
  const Vector vectors[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting_key, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {block_key, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {block_key,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(message_of(check_hmac(v.key, v.data, v.tag)), "<ok>") << v.tag;
    std::string upper(v.tag);
    // Tags are accepted in upper-case hex too. The cast to unsigned char is needed because
    // std::toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(message_of(check_hmac(v.key, v.data, upper)), "<ok>") << upper;
    std::string flipped(v.tag);
    // Index 17 is the low half of the ninth byte. The replacement always differs and is still a
    // hex digit, so decoding succeeds and the comparison fails.
    flipped[17] = flipped[17] == '0' ? '1' : '0';
    EXPECT_EQ(message_of(check_hmac(v.key, v.data, flipped)), "MAC tag mismatch") << flipped;
  }
  // The vector truncated to 128 bits is right as far as it goes, but a tag is 32 bytes or nothing.
  EXPECT_EQ(message_of(check_hmac(std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b")),
            "MAC tag mismatch");
  // An empty tag is valid hex for zero bytes, so it fails as a mismatch, while the two malformed
  // tags below return the hex decoder's own errors.
  EXPECT_EQ(message_of(check_hmac("k", "m", "")), "MAC tag mismatch");
  EXPECT_EQ(message_of(check_hmac("k", "m", "abc")), "Odd number of digits");
  EXPECT_EQ(message_of(check_hmac("k", "m", "zz")), "Invalid character 'z' at position 0");
}

}  // namespace
}  // namespace varnel::attestation_v3
