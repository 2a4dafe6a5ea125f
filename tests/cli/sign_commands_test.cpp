// sign, sign-bytes and key-fingerprint, checked against OpenSSL's Ed25519 and SHA-256.

#include <gtest/gtest.h>

#include "artifacts/fingerprint_signed.h"
#include "cli/command_fixtures.h"
#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace varnel::cli::testing {
namespace {

// Signs through the program and checks the results mainly with OpenSSL, so that a fault in the
// program's own Ed25519 or SHA-256 cannot confirm itself. public_key is derived by OpenSSL from
// the seed that seed_path holds. sign() covers runs that must succeed; refusals call run_program
// directly.
class SignCommands : public ::testing::Test {
 protected:
  // Must stay ahead of seed_path, whose initializer writes into it: members are initialized in the
  // order of declaration.
  TempDir dir;
  // Ends in a line feed, so every signing test also shows that a seed file may have one.
  std::string seed_path = dir.write("seed.hex", kRfc8032Test2SeedHex + "\n");
  std::string public_key = openssl_public_key(*hex::decode(kRfc8032Test2SeedHex));

  // Records a failure for a bad status, for anything on standard error or for output that does not
  // parse, and then returns a default value, so the caller has to check before it dereferences a
  // member.
  json::Value sign(std::string_view doc, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"sign", "--key", seed_path};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run_program(args, doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("\n"));
    auto v = json::parse(r.out);
    EXPECT_TRUE(v.has_value()) << r.out;
    // The result line is canonical JSON.
    if (v) {
      // Writing the parsed value canonically must give back the same bytes; the line feed is not
      // part of the canonical text.
      EXPECT_EQ(*json::write_canonical(*v) + "\n", r.out);
    }
    return v ? *v : json::Value();
  }
};

TEST_F(SignCommands, GenericEnvelopeVerifiesWithOpenSsl) {
  const json::Value signed_doc = sign(R"({"a":1})");
  ASSERT_TRUE(signed_doc.is_object());
  // The original member plus signature and signing_public_key.
  EXPECT_EQ(signed_doc.as_object().size(), 3u);
  EXPECT_EQ(signed_doc.find("a")->number_text(), "1");
  const std::string signature = *base64::decode(signed_doc.find("signature")->as_string());
  // 64 signature bytes make 21 full groups of three and one padded group, and 22 groups of four
  // characters are 88.
  EXPECT_EQ(signed_doc.find("signature")->as_string().size(), 88u);
  EXPECT_EQ(*base64::decode(signed_doc.find("signing_public_key")->as_string()), public_key);
  // The signed message is the canonical document as it was before the two members were added.
  EXPECT_TRUE(openssl_verify(public_key, R"({"a":1})", signature));

  // Old signature and key members are dropped before signing; "public_key" is not put back.
  const json::Value resigned = sign(R"({"public_key":"x","a":1,"signature":"y","signing_public_key":"z"})");
  // Once the old members are gone the message is again {"a":1}, and Ed25519 is deterministic, so
  // the whole envelope comes out the same.
  EXPECT_EQ(*json::write_canonical(resigned), *json::write_canonical(signed_doc));
  EXPECT_EQ(resigned.find("public_key"), nullptr);
  EXPECT_EQ(sign(R"({"a":1})"), signed_doc) << "deterministic";
}

TEST_F(SignCommands, GenericSigningRefusals) {
  for (const char* doc : {"[1,2]", R"("text")", "3", "true", "null"}) {
    // Each document is valid JSON, but only an object has room for the signature members.
    const RunResult r = run_program({"sign", "--key", seed_path}, doc);
    EXPECT_EQ(r.status, 1) << doc;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: generic signing requires a JSON object\n") << doc;
  }
  // 1e400 is beyond the largest double, about 1.8e308. It gets through parsing and fails only when
  // the document is serialized for signing.
  const RunResult overflow = run_program({"sign", "--key", seed_path}, R"({"n":1e400})");
  EXPECT_EQ(overflow.status, 1);
  EXPECT_TRUE(overflow.err.starts_with("Error: serialization error: ")) << overflow.err;

  // A read failure ends the run before the key is read.
  const RunResult unread = run_program({"sign", "--key", dir.file("no-seed")}, "{");
  EXPECT_TRUE(unread.err.starts_with("Error: parsing JSON\n")) << unread.err;
}

TEST_F(SignCommands, LegacyAttestationIsNotWrappedInTheGenericEnvelope) {
  const std::string attestation =
      R"({"schema_version":"2.0.0","id":"a","operation_id":"o","operation_sequence":"1","service_id":"s",)"
      R"("operation_type":"t","timestamp_ns":"2","evidence_hash":"e","cpr_hash":"c","control_plane_results":{},)"
      R"("sampling_decision":{"level":"L0","sample_value":"0","prf_tag":""},"public_key":""})";
  const json::Value signed_attestation = sign(attestation);
  // The input says 2.0.0. The attestation route writes its own schema version, so the signed
  // document differs from the input in more than its signature.
  EXPECT_EQ(signed_attestation.find("schema_version")->as_string(), "2.3.0");
  EXPECT_EQ(signed_attestation.find("signing_public_key"), nullptr);

  // With an unknown member it cannot be an attestation: the generic envelope.
  const json::Value generic = sign(attestation.substr(0, attestation.size() - 1) + R"(,"extra":1})");
  // signing_public_key marks the generic envelope: absent above and present here, it tells the two
  // routes apart.
  EXPECT_NE(generic.find("signing_public_key"), nullptr);
}

TEST_F(SignCommands, FingerprintSignedDocumentsAreDetected) {
  const crypto::VerifyingKey vk = *crypto::VerifyingKey::from_bytes(public_key);
  // Without --kind the members select the kind, for this document and for the declaration below.
  const json::Value policy = sign(R"({"content_hash":"","rules":[],"policy_id":"p"})");
  EXPECT_TRUE(fingerprint_signed::verify(policy, fingerprint_signed::SignedKind::PolicyDocument, vk));
  EXPECT_EQ(policy.find("signing_public_key"), nullptr);
  EXPECT_TRUE(policy.find("content_hash")->as_string().starts_with("sha256:"));

  const json::Value intent = sign(R"({"declaration_id":"d"})");
  EXPECT_TRUE(fingerprint_signed::verify(intent, fingerprint_signed::SignedKind::IntentDeclaration, vk));
  // The first 16 hex digits, or 8 bytes, of the SHA-256 of the raw public key; key-fingerprint
  // prints the same value.
  EXPECT_EQ(intent.find("signer_key_id")->as_string(), openssl_sha256_hex(public_key).substr(0, 16));

  // The signature is Ed25519 over the 32-byte SHA-256 of the canonical JSON with signature blanked.
  json::Value blanked = intent;
  // Set and not erased: the member stays in the hashed text. signer_key_id stays there too, so the
  // signature covers it.
  blanked.set("signature", json::Value::string(""));
  // Decoded from hex because the signed message is the 32 raw bytes, not their 64 digits.
  const std::string digest = *hex::decode(openssl_sha256_hex(*json::write_canonical(blanked)));
  EXPECT_TRUE(openssl_verify(public_key, digest, *base64::decode(intent.find("signature")->as_string())));

  // A lifecycle witness signs any object, whatever members it has.
  const json::Value witness = sign(R"({"declaration_id":"d","rules":1})", {"--kind", "lifecycle-witness"});
  EXPECT_EQ(witness.find("signer_key_id")->as_string(), openssl_sha256_hex(public_key).substr(0, 16));
  // This text has no signer_key_id, unlike the declaration's above, so a verifier of this kind
  // must leave that member out before hashing.
  const std::string witness_digest =
      *hex::decode(openssl_sha256_hex(R"({"declaration_id":"d","rules":1,"signature":""})"));
  EXPECT_TRUE(openssl_verify(public_key, witness_digest, *base64::decode(witness.find("signature")->as_string())));

  // An explicit --kind skips detection, so the array is refused by the fingerprint signer and not
  // with the generic message.
  const RunResult stage_of_array = run_program({"sign", "--key", seed_path, "--kind", "lifecycle-stage"}, "[]");
  EXPECT_EQ(stage_of_array.status, 1);
  EXPECT_EQ(stage_of_array.err,
            "Error: fingerprint-signed signing failed: malformed fingerprint-signed artifact: not a JSON object\n");
}

TEST_F(SignCommands, KeyFingerprintIsFirst16HexOfPublicKeyDigest) {
  const std::string expected = openssl_sha256_hex(public_key).substr(0, 16) + "\n";
  const std::string seed = *hex::decode(kRfc8032Test2SeedHex);
  // One seed in three forms: 32 raw bytes, 64 hex digits, and base64 with a line feed. All must
  // give the same key.
  for (const std::string& content : {seed, kRfc8032Test2SeedHex, base64::encode(seed) + "\n"}) {
    const RunResult r = run_program({"key-fingerprint", "--key", dir.write("k", content)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(SignCommands, SignBytesSignsExactlyTheBytesRead) {
  const std::string abc = dir.write("abc", "abc");
  const std::string abc_lf = dir.write("abc-lf", "abc\n");
  const RunResult plain = run_program({"sign-bytes", "--key", seed_path, abc});
  const RunResult with_lf = run_program({"sign-bytes", "--key", seed_path, abc_lf});
  const RunResult from_stdin = run_program({"sign-bytes", "--key", seed_path}, "abc");
  EXPECT_EQ(plain.status, 0) << plain.err;
  // 88 base64 characters and a line feed. ASSERT, because the decoding below needs a whole
  // signature.
  ASSERT_EQ(plain.out.size(), 89u);
  // The input is not trimmed, as a seed file is: one more line feed gives another signature.
  EXPECT_NE(plain.out, with_lf.out);
  EXPECT_EQ(from_stdin.out, plain.out);
  const std::string signature = *base64::decode(plain.out.substr(0, 88));
  EXPECT_TRUE(openssl_verify(public_key, "abc", signature));
  EXPECT_TRUE(openssl_verify(public_key, "abc\n", *base64::decode(with_lf.out.substr(0, 88))));
  // Shows that the OpenSSL check can fail, so the successes above mean something.
  EXPECT_FALSE(openssl_verify(public_key, "abc\n", signature));

  // 0xE9 opens a three-byte UTF-8 sequence and nothing follows, so this is not text and no
  // signature is printed.
  const std::string latin1 = dir.write("latin1", "caf\xe9");
  const RunResult refused = run_program({"sign-bytes", "--key", seed_path, latin1});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: reading " + latin1 + "\n\nCaused by:\n    stream did not contain valid UTF-8\n");
  // 0xC3 needs one more byte. With no path given, the message names stdin.
  const RunResult refused_stdin = run_program({"sign-bytes", "--key", seed_path}, "\xc3");
  EXPECT_EQ(refused_stdin.err, "Error: reading stdin\n\nCaused by:\n    stream did not contain valid UTF-8\n");
  // The input is read before the key: its failure is the one reported.
  const RunResult both = run_program({"sign-bytes", "--key", dir.file("none"), latin1});
  EXPECT_EQ(both.err, refused.err);
}

}  // namespace
}  // namespace varnel::cli::testing
