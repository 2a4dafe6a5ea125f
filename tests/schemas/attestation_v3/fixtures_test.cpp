// The signed v3 fixtures stay verifiable, so the verifiers' tests can start from them: each attestation
// is signed by the fixture signer over its signing bytes and carries the right control-plane hash; the
// observation's sampling tag and evidence commitment hold under the fixture keys; the receipt record's
// witness receipt signs the observation's hash. fixtures/README.md lists the keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/crypto.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "schemas/attestation_v3/read_cases.h"
#include "schemas/attestation_v3/receipt_record_v3.h"

namespace varnel::schemas::test {
namespace {

// Each fixture key is the SHA-256 of its label.
std::string fixture_key(std::string_view label) {
  // The key is the digest's 32 raw bytes, not its hex text. 32 bytes is the length of an Ed25519
  // seed, so the same derivation serves the signing seeds and the HMAC keys.
  const crypto::Digest d = crypto::sha256_digest(label);
  return std::string(crypto::as_chars(d));
}
const std::string kSignerSeed = fixture_key("varnel-verify fixture: attestation signer");
const std::string kWitnessSeed = fixture_key("varnel-verify fixture: witness");
const std::string kEvidenceKey = fixture_key("varnel-verify fixture: evidence commitment key");
const std::string kPolicyKey = fixture_key("varnel-verify fixture: sampling policy key");

// The member must be present and hold a string: the result of find is dereferenced at once, so a
// test that names a member the fixture lacks does not get an ordinary test failure here.
std::string string_member(const json::Value& object, std::string_view member) {
  return object.find(member)->as_string();
}
// For base64 that is known to decode, since the result is dereferenced without a test.
std::string decoded(std::string_view b64) { return *base64::decode(b64); }
// The tag is always made under the evidence key. The sampling tag uses another key, so its test
// computes the HMAC itself.
std::string hmac_hex(std::string_view message) {
  const crypto::Digest tag = crypto::hmac_sha256(kEvidenceKey, message);
  return hex::encode(crypto::as_chars(tag));
}

// Derives the public key from the seed, so the tests hold no second copy that could drift from it.
std::string public_key_of(const std::string& seed) {
  return base64::encode(crypto::as_chars(crypto::SigningKey::from_seed_bytes(seed)->public_key()));
}

// The object's `public_key` is the seed's and its `signature` verifies over `bytes`.
void expect_signature(const json::Value& object, std::string_view bytes, const std::string& seed,
                      std::string_view what) {
  // Comparing with the seed's key comes first because the object carries its own key: a signature
  // made with some other key would still verify against that key. A failed ASSERT leaves this
  // helper but not the test that called it.
  ASSERT_EQ(string_member(object, "public_key"), public_key_of(seed)) << what;
  const auto key = crypto::VerifyingKey::from_bytes(decoded(string_member(object, "public_key")));
  ASSERT_TRUE(key) << what;
  EXPECT_TRUE(crypto::ed25519_verify(*key, bytes, decoded(string_member(object, "signature")))) << what;
}

// "varnel.v3.attestation", a line feed and the canonical JSON of the attestation without `signature`.
std::string signing_bytes(const json::Value& attestation) {
  // The member is erased from a copy, because the caller still needs `signature` in the original
  // when expect_signature reads it.
  json::Value unsigned_form = attestation;
  unsigned_form.erase("signature");
  return *v1::domain_separated_canonical_bytes(v1::kDomainV3Attestation, unsigned_form);
}

// This hash is taken over the very bytes that are signed, domain prefix included and `signature`
// left out. Other records use it to refer to an attestation.
std::string v3_hash(const json::Value& attestation) { return crypto::sha256_hex(signing_bytes(attestation)); }

TEST(AttestationV3Fixtures, AreSignedWithTheRightControlPlaneHash) {
  for (std::string_view name : {"AttestationV3", "AttestationV3.review", "AttestationV3.event"}) {
    const json::Value attestation = record_fixture(name);
    EXPECT_TRUE(AttestationV3::read_from_value(attestation)) << name;
    // This hash covers the bare canonical JSON of the member, with no domain prefix, unlike
    // v3_hash.
    EXPECT_EQ(string_member(attestation, "cpr_hash"),
              crypto::sha256_hex(*crypto::canonical_json(*attestation.find("control_plane_results"))))
        << name;
    expect_signature(attestation, signing_bytes(attestation), kSignerSeed, name);
  }
  // The review and the event both point at the observation by this hash. Changing any signed
  // member of the AttestationV3 fixture therefore means updating both references, which in turn
  // changes the bytes those two fixtures sign.
  const std::string observed = v3_hash(record_fixture("AttestationV3"));
  EXPECT_EQ(string_member(record_fixture("AttestationV3.review"), "supersedes"), observed);
  EXPECT_EQ(
      record_fixture("AttestationV3.event").find("event")->find("related_attestations")->as_array().front().as_string(),
      observed);
}

TEST(AttestationV3Fixtures, SamplingAndEvidenceHoldUnderTheFixtureKeys) {
  const json::Value attestation = record_fixture("AttestationV3");
  const json::Value& sampling = *attestation.find("sampling_decision");
  // The message is the nine ASCII characters of the prefix followed directly by the decoded
  // commitment. The commitment is a SHA-256, so that makes 9 + 32 = 41 bytes; using its 64 hex
  // characters instead would give another tag.
  const crypto::Digest tag =
      crypto::hmac_sha256(kPolicyKey, "sample:v1" + *hex::decode(string_member(attestation, "request_commitment")));
  EXPECT_EQ(string_member(sampling, "prf_tag"), hex::encode(crypto::as_chars(tag)));
  // The sample value is the first eight bytes of the tag read as a big-endian number, written in
  // decimal. Six zero bytes followed by 01 02, for example, would give 0x0102, which is 258.
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | tag[static_cast<std::size_t>(i)];
  EXPECT_EQ(string_member(sampling, "sample_value"), std::to_string(value));

  const json::Value& commitment = *attestation.find("evidence_commitment");
  // A digest cannot cover itself, so the member is taken out of a copy. What is left is put in
  // canonical form under the evidence domain and keyed with the evidence key.
  json::Value without_digest = commitment;
  without_digest.erase("digest");
  EXPECT_EQ(string_member(commitment, "digest"),
            hmac_hex(*v1::domain_separated_canonical_bytes(v1::kDomainEvidenceV3, without_digest)));

  const json::Value evidence = *record_fixture("ReceiptRecordV3").find("evidence");
  EXPECT_TRUE(EvidencePayloadV3::read_from_value(evidence));
  // Hashes and sizes are those of the decoded bodies, not of their base64 text: "aGk=" has four
  // characters but counts as two bytes.
  const std::string request = decoded(string_member(evidence, "request_body"));
  const std::string response = decoded(string_member(evidence, "response_body"));
  EXPECT_EQ(string_member(commitment, "request_hash"), hmac_hex(request));
  EXPECT_EQ(string_member(commitment, "request_bytes"), std::to_string(request.size()));
  EXPECT_EQ(string_member(commitment, "response_hash"), hmac_hex(response));
  EXPECT_EQ(string_member(commitment, "response_bytes"), std::to_string(response.size()));
  EXPECT_EQ(string_member(commitment, "translated_request_hash"),
            hmac_hex(decoded(string_member(evidence, "translated_request_body"))));
  EXPECT_EQ(string_member(commitment, "delivered_response_hash"),
            hmac_hex(decoded(string_member(evidence, "delivered_response_body"))));
  // The same request bytes are committed to twice: here by a plain SHA-256 that needs no key, and
  // in `request_hash` by an HMAC under the evidence key.
  EXPECT_EQ(string_member(attestation, "request_commitment"), crypto::sha256_hex(request));
}

TEST(AttestationV3Fixtures, ReceiptRecordWitnessesTheObservation) {
  const json::Value record = record_fixture("ReceiptRecordV3");
  EXPECT_TRUE(ReceiptRecordV3::read_from_value(record));
  // The record embeds a full copy of the observation, so a change to one fixture has to be made in
  // the other too.
  EXPECT_EQ(*record.find("attestation"), record_fixture("AttestationV3"));
  const json::Value& receipt = *record.find("sarvek");
  EXPECT_EQ(string_member(receipt, "attestation_hash"), v3_hash(*record.find("attestation")));
  // `key_id` is not among the members signed below, so it is tied to the receipt by deriving it
  // again from the decoded public key.
  EXPECT_EQ(string_member(receipt, "key_id"), v1::key_id_from_bytes(decoded(string_member(receipt, "public_key"))));
  // A bare v1 receipt signs six of its members.
  json::Value signed_members = json::Value::object();
  for (std::string_view m :
       {"attestation_hash", "heartbeat_epoch", "binary_hash", "network_state_hash", "mono_counter", "wall_time_ns"}) {
    signed_members.set(m, *receipt.find(m));
  }
  // Receipts are signed with the witness seed under a domain of their own, so the bytes signed
  // here differ from an attestation's in their prefix as well as in their members.
  expect_signature(receipt, *v1::domain_separated_canonical_bytes(v1::kDomainReceipt, signed_members), kWitnessSeed,
                   "sarvek");
}

}  // namespace
}  // namespace varnel::schemas::test
