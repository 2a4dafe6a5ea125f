/*
 * Checks fingerprint signing from both ends: documents are signed with keys made from fixed seeds,
 * then verified as they are, after a change, or under another key. Expected digests and hashes are
 * mostly rebuilt here from canonical JSON and SHA-256, so the library is compared with the signing
 * rule and not only with itself. Documents signed by hand follow one order: the other members
 * first, then the digest, then the signature over it. Failures are mostly compared by their full
 * printed text, so changing an error message breaks these tests. The tests share no state; each
 * makes its own keys and documents.
 */
#include "artifacts/fingerprint_signed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::fingerprint_signed {
namespace {

using test_support::parse;

// Fills all 32 seed bytes with one value, so a number names the same key on every run and
// different numbers give different keys. The test that signs a document twice and expects equal
// results relies on the key being repeatable.
crypto::SigningKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return crypto::SigningKey::from_seed(seed);
}

// The result is dereferenced without a check because the bytes come from a real signing key; do
// not pass it bytes of any other origin.
crypto::VerifyingKey verifying(const crypto::SigningKey& key) {
  return *crypto::VerifyingKey::from_bytes(crypto::as_chars(key.public_key()));
}

std::string compact(const json::Value& v) { return json::write_compact(v); }

// Folds success into the word "ok", so that one comparison covers both outcomes and an unexpected
// failure shows its message in the test output.
std::string display_of(const std::expected<void, FingerprintSignedError>& r) {
  return r ? std::string("ok") : r.error().to_string();
}

TEST(FingerprintSigned, DetectionCountsMemberPresenceOnly) {
  struct Case {
    const char* json;
    std::optional<SignedKind> kind;
  };
  // The first row has the marks of both kinds and gives a policy, so the policy test wins; its
  // number and null show that member types do not matter. In the second row content_hash stands
  // without rules, so declaration_id decides. The last two rows hold the word declaration_id, but
  // not as a member of a top-level object, and detect nothing.
  const Case cases[] = {
      {R"({"content_hash":1,"rules":null,"declaration_id":"d"})", SignedKind::PolicyDocument},
      {R"({"content_hash":"x","declaration_id":"d"})", SignedKind::IntentDeclaration},
      {R"({"rules":[],"declaration_id":null})", SignedKind::IntentDeclaration},
      {R"({"content_hash":"x"})", std::nullopt},
      {R"({"a":1})", std::nullopt},
      {R"([{"declaration_id":"d"}])", std::nullopt},
      {R"("declaration_id")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_for_signing(parse(c.json)), c.kind) << c.json;
}

TEST(FingerprintSigned, KeyFingerprintIsFirst16HexOfPublicKeyDigest) {
  const crypto::SigningKey key = key_of(7);
  // The digest is taken over the raw public key bytes, not their base64 text. Sixteen hex
  // characters are the first 8 of its 32 bytes.
  const std::string expected = crypto::sha256_hex(crypto::as_chars(key.public_key())).substr(0, 16);
  EXPECT_EQ(key_fingerprint(key), expected);
  EXPECT_EQ(key_fingerprint(verifying(key)), expected);
}

TEST(FingerprintSigned, SignedIntentDeclarationVerifiesAndCoversEveryMember) {
  const crypto::SigningKey key = key_of(1);
  const json::Value input = parse(R"({"declaration_id":"d-1","scope":{"b":2,"a":1}})");
  auto signed_doc = sign(input, key);
  ASSERT_TRUE(signed_doc.has_value());
  EXPECT_EQ(compact(input), R"({"declaration_id":"d-1","scope":{"b":2,"a":1}})") << "argument left unchanged";

  // Appended in order: signer_key_id, then signature; 88 characters of base64.
  const json::Object& members = signed_doc->as_object();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[2].name, "signer_key_id");
  EXPECT_EQ(members[2].value.as_string(), key_fingerprint(key));
  EXPECT_EQ(members[3].name, "signature");
  // An Ed25519 signature is 64 bytes: 21 groups of three and one byte over, so 22 groups of four
  // characters with padding, which is 88.
  EXPECT_EQ(members[3].value.as_string().size(), 88u);

  // The signature is Ed25519 over the 32-byte digest of the canonical JSON with signature blanked.
  json::Value blanked = *signed_doc;
  // The member is set to an empty string and not erased: the signed text contains an empty
  // signature member, and leaving it out would give another digest.
  blanked.set("signature", json::Value::string(""));
  const crypto::Digest digest = crypto::sha256_digest(*json::write_canonical(blanked));
  EXPECT_EQ(*signable_digest(*signed_doc), digest);
  EXPECT_TRUE(
      crypto::ed25519_verify(verifying(key), crypto::as_chars(digest), *base64::decode(members[3].value.as_string())));

  EXPECT_EQ(display_of(verify(*signed_doc, SignedKind::IntentDeclaration, verifying(key))), "ok");
  // The kind is what the caller states and is not compared with the document's members, so a
  // declaration also passes as a lifecycle stage: both follow the same signature rule.
  EXPECT_EQ(display_of(verify(*signed_doc, SignedKind::LifecycleStage, verifying(key))), "ok");

  json::Value changed = *signed_doc;
  // signer_key_id is left alone here, so the fingerprint still matches and the failure can come
  // only from the signature.
  changed.set("scope", json::Value::string("other"));
  EXPECT_EQ(display_of(verify(changed, SignedKind::IntentDeclaration, verifying(key))),
            "fingerprint-signed signature failed to verify");

  // A signer_key_id whose compared part still names the key: the signature covers it, so it fails.
  changed = *signed_doc;
  changed.set("signer_key_id", json::Value::string("tenant:" + key_fingerprint(key)));
  EXPECT_EQ(display_of(verify(changed, SignedKind::IntentDeclaration, verifying(key))),
            "fingerprint-signed signature failed to verify");

  // Another fingerprint: the mismatch is reported before the signature is looked at.
  changed = *signed_doc;
  changed.set("signer_key_id", json::Value::string("0000000000000000"));
  EXPECT_EQ(display_of(verify(changed, SignedKind::IntentDeclaration, verifying(key))),
            "signer_key_id 0000000000000000 does not match verifying key fingerprint " + key_fingerprint(key));

  // The wrong key fails on the fingerprint too.
  EXPECT_EQ(verify(*signed_doc, SignedKind::IntentDeclaration, verifying(key_of(2))).error().kind(),
            FingerprintSignedError::Kind::SignerMismatch);
}

TEST(FingerprintSigned, SignerKeyIdPrefixAndLetterCase) {
  const crypto::SigningKey key = key_of(3);
  json::Value doc = parse(R"({"declaration_id":"d","signer_key_id":"x"})");
  // The prefix has two colons on purpose. Splitting at the first one would leave "team:" in front
  // of the fingerprint and the match would fail.
  doc.set("signer_key_id", json::Value::string("org:team:" + key_fingerprint(key)));
  // Sign as a lifecycle stage would overwrite signer_key_id; sign a prefixed one by hand instead.
  doc.set("signature", json::Value::string(""));
  // The digest is taken after signer_key_id is in place, because the signature covers that member.
  // The signature can be filled in afterwards, since the digest treats it as blank.
  const crypto::Digest digest = *signable_digest(doc);
  doc.set("signature", json::Value::string(base64::encode(crypto::as_chars(key.sign(crypto::as_chars(digest))))));
  EXPECT_EQ(display_of(verify(doc, SignedKind::IntentDeclaration, verifying(key))), "ok");

  std::string upper = key_fingerprint(key);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // A fingerprint made of digits alone would not change in upper case, and the test would then
  // prove nothing. If a new seed trips this, choose another.
  ASSERT_NE(upper, key_fingerprint(key));
  // The signature is now out of date as well, but that does not show: the fingerprint is compared
  // first, and the comparison is case-sensitive.
  doc.set("signer_key_id", json::Value::string(upper));
  const auto r = verify(doc, SignedKind::IntentDeclaration, verifying(key));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), FingerprintSignedError::Kind::SignerMismatch);
  EXPECT_EQ(r.error().detail(), upper);
}

TEST(FingerprintSigned, PolicyDocumentContentHash) {
  const crypto::SigningKey key = key_of(4);
  // The old content_hash and signature stand among other members, so the order check below tells
  // replacement in place from removal and appending.
  const json::Value input = parse(R"({"content_hash":"stale","rules":[1,2],"signature":"old","name":"p"})");
  auto signed_doc = sign(input, key);
  ASSERT_TRUE(signed_doc.has_value());
  // content_hash and signature keep their places; signer_key_id is appended.
  std::vector<std::string> names;
  for (const json::Member& m : signed_doc->as_object()) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"content_hash", "rules", "signature", "name", "signer_key_id"}));

  // The content hash covers signer_key_id, with content_hash and signature blanked.
  json::Value blanked = *signed_doc;
  // Signing builds up in layers: signer_key_id first, as the hash covers it, then content_hash, as
  // the signature covers it, and the signature last. The hash can include neither itself nor the
  // later signature, so both are blank when it is computed.
  blanked.set("content_hash", json::Value::string(""));
  blanked.set("signature", json::Value::string(""));
  const std::string expected_hash = "sha256:" + crypto::sha256_hex(*json::write_canonical(blanked));
  EXPECT_EQ(signed_doc->find("content_hash")->as_string(), expected_hash);
  EXPECT_EQ(*policy_content_hash(*signed_doc), expected_hash);
  EXPECT_EQ(display_of(verify(*signed_doc, SignedKind::PolicyDocument, verifying(key))), "ok");

  // Signing again gives the same document: old hash and signature are blanked, Ed25519 is deterministic.
  EXPECT_EQ(*sign(*signed_doc, key), *signed_doc);

  // The bare 64 hex characters of the right hash are accepted. The signature covers content_hash, so
  // re-sign the digest of the document as it now stands.
  json::Value bare = *signed_doc;
  // Dropping the seven characters of "sha256:" leaves the 64 hex characters.
  bare.set("content_hash", json::Value::string(expected_hash.substr(7)));
  const crypto::Digest digest = *signable_digest(bare);
  bare.set("signature", json::Value::string(base64::encode(crypto::as_chars(key.sign(crypto::as_chars(digest))))));
  EXPECT_EQ(display_of(verify(bare, SignedKind::PolicyDocument, verifying(key))), "ok");

  // A stale hash shows "sha256:" in front of both.
  json::Value stale = *signed_doc;
  // This change breaks the signature too, yet the hash mismatch is what gets reported: for a
  // policy the content hash is checked before the signature.
  stale.set("rules", json::Value::array());
  json::Value restale = stale;
  restale.set("content_hash", json::Value::string(""));
  restale.set("signature", json::Value::string(""));
  EXPECT_EQ(display_of(verify(stale, SignedKind::PolicyDocument, verifying(key))),
            "PolicyDocument content_hash mismatch: expected " + expected_hash +
                ", recomputed sha256:" + crypto::sha256_hex(*json::write_canonical(restale)));

  json::Value no_hash = *signed_doc;
  // A content_hash that is not text counts as missing.
  no_hash.set("content_hash", json::Value::integer(1));
  EXPECT_EQ(display_of(verify(no_hash, SignedKind::PolicyDocument, verifying(key))),
            "malformed fingerprint-signed artifact: content_hash missing");
  // The same document checked as an intent declaration skips the content hash.
  EXPECT_EQ(verify(no_hash, SignedKind::IntentDeclaration, verifying(key)).error().kind(),
            FingerprintSignedError::Kind::SignatureInvalid);
}

TEST(FingerprintSigned, MalformedAndInvalidSignatures) {
  const crypto::SigningKey key = key_of(5);
  const crypto::VerifyingKey vk = verifying(key);
  // A lone stage member is not detectable by shape, so the kind has to be named when signing.
  const json::Value good = *sign_with_kind(parse(R"({"stage":"draft"})"), SignedKind::LifecycleStage, key);
  const std::string fp = key_fingerprint(key);
  auto with = [&](std::string_view name, json::Value member) {
    return test_support::with_member(good, name, std::move(member));
  };
  json::Value no_signer = good;
  no_signer.erase("signer_key_id");
  json::Value no_signature = good;
  no_signature.erase("signature");
  // One byte short of a signature but valid base64, so it gets past decoding and is reported as a
  // failed verification, not as a malformed artifact.
  const std::string sig63 = base64::encode(std::string(63, 'x'));

  struct Case {
    const char* what;
    json::Value doc;
    SignedKind kind;
    std::string display;
  };
  // The rows also fix the order of checks. A non-object is refused before the kind is considered,
  // and the witness kind is refused even for a properly signed document. In the last row 1e400 is
  // beyond the range of a double, so building the digest fails before the signature can be tested.
  const Case cases[] = {
      {"array", parse("[]"), SignedKind::LifecycleStage, "malformed fingerprint-signed artifact: not a JSON object"},
      {"witness", good, SignedKind::LifecycleWitness,
       "malformed fingerprint-signed artifact: lifecycle_witness signatures cover an external payload; verify the "
       "signed payload directly, not the receipt"},
      {"witness not object", parse("1"), SignedKind::LifecycleWitness,
       "malformed fingerprint-signed artifact: not a JSON object"},
      {"no signer", no_signer, SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signer_key_id missing"},
      {"signer not text", with("signer_key_id", json::Value::integer(1)), SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signer_key_id missing"},
      {"no signature", no_signature, SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signature missing or blank"},
      {"empty signature", with("signature", json::Value::string("")), SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signature missing or blank"},
      {"null signature", with("signature", json::Value()), SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signature missing or blank"},
      {"not base64", with("signature", json::Value::string("abc")), SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: signature not base64: " + base64::decode("abc").error().to_string()},
      {"63 bytes", with("signature", json::Value::string(sig63)), SignedKind::LifecycleStage,
       "fingerprint-signed signature failed to verify"},
      {"number overflow", with("n", json::Value::number("1e400")), SignedKind::LifecycleStage,
       "malformed fingerprint-signed artifact: serialization error: NaN and +/-Infinity are not permitted in JSON"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_of(verify(c.doc, c.kind, vk)), c.display) << c.what;
  // The unchanged document verifies, so the failures of its altered copies above come from the one
  // member each of them changes.
  EXPECT_EQ(display_of(verify(good, SignedKind::LifecycleStage, vk)), "ok");
  EXPECT_EQ(good.find("signer_key_id")->as_string(), fp);
}

TEST(FingerprintSigned, SigningFailures) {
  const crypto::SigningKey key = key_of(6);
  // Detection runs first in sign, so even an array or null gets the "not detectable" message; the
  // "not a JSON object" message comes from sign_with_kind, as the next loop shows.
  for (const char* text : {R"({"a":1})", "[1]", "null", R"("declaration_id")"}) {
    auto r = sign(parse(text), key);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().to_string(),
              "malformed fingerprint-signed artifact: not a structurally-detectable fingerprint-signed kind; use "
              "sign_with_kind");
  }
  for (SignedKind kind : {SignedKind::LifecycleStage, SignedKind::LifecycleWitness, SignedKind::IntentDeclaration}) {
    auto r = sign_with_kind(parse("[1]"), kind, key);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "malformed fingerprint-signed artifact: not a JSON object");
  }
  auto overflow = sign_with_kind(parse(R"({"n":1e400})"), SignedKind::LifecycleStage, key);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().kind(), FingerprintSignedError::Kind::Malformed);
}

TEST(FingerprintSigned, LifecycleWitnessSignsTheRecordAsGiven) {
  const crypto::SigningKey key = key_of(8);
  const json::Value input = parse(R"({"payload":"p","signer_key_id":"previous"})");
  auto signed_doc = sign_with_kind(input, SignedKind::LifecycleWitness, key);
  ASSERT_TRUE(signed_doc.has_value());
  EXPECT_EQ(signed_doc->find("signer_key_id")->as_string(), key_fingerprint(key));
  // The signature covers the input with its old signer_key_id and a blank signature.
  const crypto::Digest digest = *signable_digest(input);
  EXPECT_TRUE(crypto::ed25519_verify(verifying(key), crypto::as_chars(digest),
                                     *base64::decode(signed_doc->find("signature")->as_string())));

  // Without signer_key_id the appended order is signature, then signer_key_id.
  auto bare = sign_with_kind(parse(R"({"payload":"p"})"), SignedKind::LifecycleWitness, key);
  ASSERT_TRUE(bare.has_value());
  // Index 0 is payload. The order is the reverse of the other kinds because here the signature is
  // made before signer_key_id is written.
  EXPECT_EQ(bare->as_object()[1].name, "signature");
  EXPECT_EQ(bare->as_object()[2].name, "signer_key_id");
  // Even a freshly signed witness document is refused by verify; its signature is checked against
  // the digest of the original input, as done above.
  EXPECT_EQ(verify(*bare, SignedKind::LifecycleWitness, verifying(key)).error().kind(),
            FingerprintSignedError::Kind::Malformed);
}

}  // namespace
}  // namespace varnel::fingerprint_signed
