/*
 * Pins the bytes that v1 artifacts sign and hash, and the exact error texts and cause lists that
 * come back when an artifact is refused. The preimage tests fix the layouts, key ids and field
 * checks; the signature tests build on them by signing with a fixed key and verifying the result.
 * An envelope goes through signed_envelope, which computes the preimage, signs it and stores key
 * and signature as base64, and each test then changes one thing to see whether verification
 * notices. Nearly every refusal is compared by message, so rewording an error in the library
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/reader.h"
#include "test_support.h"

namespace varnel::v1 {
namespace {

using test_support::parse;

// The fixed seed makes each call give the same key pair, so a test can call this again and get the
// key that signed_envelope used.
crypto::SigningKey test_key() {
  std::array<std::uint8_t, 32> seed;
  seed.fill(42);
  return crypto::SigningKey::from_seed(seed);
}

// An envelope signed the way a producer signs it: over the object without its four unsigned members.
json::Value signed_envelope(std::string_view body_json) {
  json::Value env = parse(body_json);
  const crypto::SigningKey key = test_key();
  // Taken before public_key and signature exist. Verification recomputes it with both present and
  // has to reach the same bytes. The dereference requires a body that can be canonicalized.
  const std::string preimage = *wire_signing_bytes(env, kDomainL0Envelope);
  env.set("public_key", json::Value::string(base64::encode(crypto::as_chars(key.public_key()))));
  env.set("signature", json::Value::string(base64::encode(crypto::as_chars(key.sign(preimage)))));
  return env;
}

// The two layouts differ in the separator: a domain is followed by a line feed, a schema prefix
// runs straight into the JSON. Members come out sorted, so b, a becomes a, b.
TEST(Preimage, Layouts) {
  EXPECT_EQ(*domain_separated_canonical_bytes(kDomainReceipt, parse(R"({"b":1,"a":2})")),
            std::string("varnel.v1.receipt\n{\"a\":2,\"b\":1}"));
  EXPECT_EQ(*schema_prefixed_canonical_bytes("varnel.trust_anchor_manifest.v1", parse(R"({"x":[]})")),
            "varnel.trust_anchor_manifest.v1{\"x\":[]}");
  // 1e400 parses as JSON but is too large for a double, so the failure arises in canonicalization.
  // The message is the outer context and the causes run from the outermost inwards.
  auto failure = domain_separated_canonical_bytes(kDomainReceipt, parse("[1e400]"));
  ASSERT_FALSE(failure.has_value());
  EXPECT_EQ(failure.error().message(), "canonicalize v1 artifact");
  EXPECT_EQ(failure.error().causes(),
            (std::vector<std::string>{"serialization error: NaN and +/-Infinity are not permitted in JSON",
                                      "NaN and +/-Infinity are not permitted in JSON"}));
}

// A key id is taken from the decoded bytes without a check of the key length: 31 bytes get an id
// although an Ed25519 key has 32.
TEST(Preimage, KeyIds) {
  const std::string key31 = base64::encode(std::string(31, 'k'));
  EXPECT_EQ(*key_id_from_public_key(key31), key_id_from_bytes(std::string(31, 'k')));
  EXPECT_EQ(key_id_from_bytes(""), "e3b0c44298fc1c14");
  // 32 bytes encode to 44 characters, the last one "=". Without it 43 remain, and the decoder
  // insists on the padding.
  std::string unpadded = base64::encode(std::string(32, 'k'));
  unpadded.pop_back();
  auto err = key_id_from_public_key(unpadded);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message(), "malformed public_key base64");
  EXPECT_EQ(err.error().causes(), std::vector<std::string>{"Invalid padding"});
}

TEST(Preimage, HeaderAndDigestChecks) {
  EXPECT_TRUE(validate_v1_header("1.0.0", "varnel.receipt.v1", "varnel.receipt.v1").has_value());
  // The version is compared exactly, so one trailing space is refused. The type is wrong here too,
  // which shows that the version is tested first.
  EXPECT_EQ(validate_v1_header("1.0.0 ", "x", "varnel.receipt.v1").error().message(),
            "unsupported v1 schema_version 1.0.0 ");
  EXPECT_EQ(validate_v1_header("1.0.0", "x", "varnel.receipt.v1").error().message(), "unsupported v1 artifact_type x");
  const std::string good(64, 'a');
  EXPECT_TRUE(validate_hex_64("event_hash", good).has_value());
  // One character short, one too long, and the right length with an uppercase digit.
  for (std::string bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A"})
    EXPECT_EQ(validate_hex_64("event_hash", bad).error().message(), "event_hash must be 64 lowercase hex characters");
}

TEST(WireSignature, VerifiesOverTheSignedMembersOnly) {
  json::Value env = signed_envelope(R"({"artifact_type":"varnel.l0_envelope.v1","b":1,"a":"x"})");
  EXPECT_TRUE(verify_wire_signature(env, kDomainL0Envelope).has_value());

  // Member order and the unsigned members do not matter.
  json::Value reordered = json::Value::object();
  for (auto it = env.as_object().rbegin(); it != env.as_object().rend(); ++it) reordered.set(it->name, it->value);
  reordered.set("key_id", json::Value::string("anything"));
  reordered.set("transparency_proofs", json::Value::array());
  EXPECT_TRUE(verify_wire_signature(reordered, kDomainL0Envelope).has_value());

  // A member outside the unsigned four is part of the preimage, so adding one breaks the
  // signature. So does checking the untouched envelope under another domain, because the domain is
  // in the signed bytes.
  json::Value extended = env;
  extended.set("added", json::Value::boolean(true));
  EXPECT_EQ(verify_wire_signature(extended, kDomainL0Envelope).error().message(), "invalid v1 signature");
  EXPECT_EQ(verify_wire_signature(env, kDomainL2Envelope).error().message(), "invalid v1 signature");

  // A signature of the wrong JSON type is reported like a missing one.
  json::Value numeric_signature = env;
  numeric_signature.set("signature", json::Value::integer(5));
  EXPECT_EQ(verify_wire_signature(numeric_signature, kDomainL0Envelope).error().message(),
            "v1 envelope requires signature");
  json::Value no_key = env;
  no_key.erase("public_key");
  EXPECT_EQ(verify_wire_signature(no_key, kDomainL0Envelope).error().message(), "v1 envelope requires public_key");
  // A value that is not an object has neither member; the error names public_key because that one
  // is looked up first.
  EXPECT_EQ(verify_wire_signature(parse("[]"), kDomainL0Envelope).error().message(), "v1 envelope requires public_key");
}

// The artifact type picks the domain. The expected text has no public_key or signature although
// env holds both, and changing the type without signing again still gives a hash, since no
// signature is checked here.
TEST(WireSignature, EnvelopeHashFollowsTheArtifactType) {
  json::Value env = signed_envelope(R"({"artifact_type":"varnel.l0_envelope.v1","n":2})");
  EXPECT_EQ(*envelope_wire_hash(env),
            crypto::sha256_hex("varnel.v1.l0_envelope\n{\"artifact_type\":\"varnel.l0_envelope.v1\",\"n\":2}"));
  env.set("artifact_type", json::Value::string("varnel.l2_envelope.v1"));
  EXPECT_EQ(*envelope_wire_hash(env),
            crypto::sha256_hex("varnel.v1.l2_envelope\n{\"artifact_type\":\"varnel.l2_envelope.v1\",\"n\":2}"));
  for (const char* bad : {R"({"artifact_type":"varnel.receipt.v1"})", R"({"artifact_type":1})", "{}", "[]"})
    EXPECT_EQ(envelope_wire_hash(parse(bad)).error().message(), "unsupported envelope type") << bad;
}

TEST(WireSignature, SignedArtifactSteps) {
  const crypto::SigningKey key = test_key();
  const std::string pub = base64::encode(crypto::as_chars(key.public_key()));
  const std::string sig = base64::encode(crypto::as_chars(key.sign("pre")));
  EXPECT_TRUE(verify_signed_artifact(pub, sig, "pre").has_value());

  // The cases follow the order of the checks: signature present, key decodes, key bytes form a
  // key, signature decodes, signature verifies. No signature at all means unsigned, while an empty
  // one decodes to zero bytes and fails only at the last step. Symbol 42 in the second case is the
  // ASCII code of "*".
  struct Case {
    std::string pub;
    std::optional<std::string> sig;
    std::string message;
    std::vector<std::string> causes;
  };
  // Has the right length, so it gets past the length check and is refused for its encoding
  // instead.
  std::string not_a_point(32, '\0');
  not_a_point[0] = 2;
  // clang-format off
  const Case cases[] = {
      {pub, std::nullopt, "v1 artifact is unsigned", {}},
      {"***", sig, "malformed v1 public_key", {"Invalid symbol 42, offset 0."}},
      {base64::encode(std::string(31, 'k')), sig, "malformed v1 public key bytes",
       {"ed25519 error: Invalid length when parsing byte slice.", "Invalid length when parsing byte slice."}},
      {base64::encode(not_a_point), sig, "malformed v1 public key bytes",
       {"ed25519 error: Malformed public key encoding.", "Malformed public key encoding."}},
      {pub, "A", "malformed v1 signature", {"Invalid input length: 1"}},
      {pub, "", "invalid v1 signature",
       {"ed25519 error: Invalid length when parsing byte slice.", "Invalid length when parsing byte slice."}},
      {pub, base64::encode(crypto::as_chars(key.sign("other"))), "invalid v1 signature", {"signature verification failed"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Keeps an absent signature apart from an empty one. The view borrows from c, which outlives
    // the call.
    std::optional<std::string_view> s;
    if (c.sig) s = *c.sig;
    auto result = verify_signed_artifact(c.pub, s, "pre");
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(result.error().causes(), c.causes) << c.message;
  }
}

}  // namespace
}  // namespace varnel::v1
