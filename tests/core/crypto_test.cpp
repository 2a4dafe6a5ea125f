/*
 * Checks digests, Ed25519 keys and signatures, and canonical JSON against fixed vectors, against
 * OpenSSL and against each other. Keys are built from fixed 32-byte seeds, so each run signs with
 * the same key and gets the same bytes. Failures are compared by their exact text and by their
 * list of sources, which makes the wording part of what is tested. The JSON tests parse first and
 * canonicalise second, because an out-of-range number passes the parser and fails only in the
 * second step.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "core/crypto.h"
#include "platform/hex.h"
#include "platform/json/reader.h"

namespace varnel::crypto {
namespace {

// The decode result is dereferenced unchecked, so h must be valid hex.
std::string unhex(std::string_view h) { return *hex::decode(h); }

// Repeats one byte over the whole seed, so two calls with the same fill give the same key pair.
SigningKey fixed_key(std::uint8_t fill = 7) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return SigningKey::from_seed(seed);
}

TEST(Crypto, Digests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Compares the first 32 hex digits, which are 16 of the 64 digest bytes.
  EXPECT_EQ(hex::encode(sha512_digest("abc")).substr(0, 32), "ddaf35a193617abacc417349ae204131");
  // RFC 4231 test case 2, and an empty key, which is still a key.
  EXPECT_EQ(hex::encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex::encode(hmac_sha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // A key longer than the block is hashed first (RFC 4231 test case 6).
  EXPECT_EQ(
      hex::encode(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  // A prefix is not a match: inputs of different length compare unequal.
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_TRUE(constant_time_equal("", ""));
}

TEST(Crypto, Rfc8032SigningAndVerification) {
  // RFC 8032 section 7.1, test 2.
  const std::string seed = unhex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  // Unlike from_seed, which is given a 32-byte array, this takes a string of any length, so the
  // result has to be checked before use.
  auto key = SigningKey::from_seed_bytes(seed);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(hex::encode(key->public_key()), "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  // The message is the single byte 0x72. Ed25519 signing is deterministic, so the whole signature
  // can be compared with the vector.
  const Signature sig = key->sign("\x72");
  EXPECT_EQ(hex::encode(sig),
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  // Rebuilds the key from its raw bytes, so verification relies on the public half alone.
  auto vk = VerifyingKey::from_bytes(as_chars(key->public_key()));
  ASSERT_TRUE(vk.has_value());
  EXPECT_TRUE(ed25519_verify(*vk, "\x72", as_chars(sig)).has_value());
}

TEST(Crypto, VerificationFailures) {
  const SigningKey key = fixed_key();
  const std::string message = "message";
  const Signature sig = key.sign(message);
  auto vk = *VerifyingKey::from_bytes(as_chars(key.public_key()));

  std::string flipped(as_chars(sig));
  // Flips one bit but keeps the 64-byte length, so the refusal comes from the signature check and
  // not from the length check.
  flipped[5] ^= 1;
  EXPECT_EQ(ed25519_verify(vk, message, flipped).error(), CryptoError::verification_failed());
  EXPECT_EQ(ed25519_verify(vk, "messagf", as_chars(sig)).error().to_string(), "signature verification failed");

  // Resizing to 0 empties the copy, 63 drops the last byte and 65 appends a zero byte. Each gives
  // the length error, which differs from the error for a 64-byte signature that does not match.
  for (std::size_t len : {0u, 63u, 65u}) {
    std::string wrong(as_chars(sig));
    wrong.resize(len, '\0');
    auto result = ed25519_verify(vk, message, wrong);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(), "ed25519 error: Invalid length when parsing byte slice.");
    // The source is the inner message without the "ed25519 error: " prefix that to_string adds.
    EXPECT_EQ(result.error().sources(), std::vector<std::string>{"Invalid length when parsing byte slice."});
  }
  // A plain mismatch wraps no inner error, so its list of sources is empty.
  EXPECT_TRUE(CryptoError::verification_failed().sources().empty());
}

TEST(Crypto, VerifyingKeyFromBytes) {
  EXPECT_EQ(VerifyingKey::from_bytes(std::string(31, '\0')).error().to_string(),
            "ed25519 error: Invalid length when parsing byte slice.");
  // y = 2 gives no x on the curve.
  std::string not_on_curve(32, '\0');
  // The encoding is little-endian, so setting byte 0 alone makes y equal to 2.
  not_on_curve[0] = 2;
  EXPECT_EQ(VerifyingKey::from_bytes(not_on_curve).error().to_string(),
            "ed25519 error: Malformed public key encoding.");
  // The identity (y = 1) is a small-order point and is accepted as a key.
  std::string identity(32, '\0');
  identity[0] = 1;
  auto small = VerifyingKey::from_bytes(identity);
  ASSERT_TRUE(small.has_value());
  EXPECT_TRUE(small->has_small_order());
  EXPECT_FALSE(VerifyingKey::from_bytes(as_chars(fixed_key().public_key()))->has_small_order());
}

// OpenSSL signs and this library verifies, which shows that the two agree on seed, public key and
// signature formats.
TEST(Crypto, OpenSslSignatureVerifies) {
  std::array<std::uint8_t, 32> seed;
  // Gives 3, 14, 25 and so on, reduced modulo 256: index 23 yields 256, stored as 0. The
  // multiplier is odd, so all 32 bytes differ.
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 11 + 3);
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  ASSERT_NE(pkey, nullptr);
  std::array<std::uint8_t, 32> pub;
  // Holds the buffer's capacity on entry and the number of bytes written on return, as sig_len
  // does below.
  std::size_t pub_len = pub.size();
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey, pub.data(), &pub_len), 1);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::array<std::uint8_t, 64> sig;
  std::size_t sig_len = sig.size();
  const std::string msg = "signed by OpenSSL";
  // The digest argument is null because Ed25519 does its own hashing. OpenSSL then requires the
  // one-shot EVP_DigestSign, with no separate update calls.
  ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey), 1);
  ASSERT_EQ(EVP_DigestSign(ctx, sig.data(), &sig_len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()),
            1);
  // The public key and signature are already in local arrays, so both OpenSSL objects can go
  // before verification.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  auto vk = VerifyingKey::from_bytes(as_chars(pub));
  ASSERT_TRUE(vk.has_value());
  EXPECT_TRUE(ed25519_verify(*vk, msg, as_chars(sig)).has_value());
  EXPECT_EQ(SigningKey::from_seed(seed).public_key(), pub);
}

TEST(Crypto, CanonicalJsonAndItsFailures) {
  auto value = json::parse(R"({"b":1,"a":[1.50,"x"],"B":null})");
  ASSERT_TRUE(value.has_value());
  // Keys come out in byte order, so "B" (0x42) precedes "a" (0x61). Array order is kept, and 1.50
  // is shortened to 1.5.
  EXPECT_EQ(*canonical_json(*value), R"({"B":null,"a":[1.5,"x"],"b":1})");

  // 1E400 is beyond the largest double, about 1.8e308. Parsing still succeeds, and the error
  // appears only when the number has to be written.
  auto overflow = json::parse(R"({"a":[1E400]})");
  ASSERT_TRUE(overflow.has_value());
  const CryptoError err = canonical_json(*overflow).error();
  EXPECT_EQ(err.to_string(), "serialization error: NaN and +/-Infinity are not permitted in JSON");
  EXPECT_EQ(err.sources(), std::vector<std::string>{"NaN and +/-Infinity are not permitted in JSON"});
}

// A document read for canonicalisation gives the same text, digest and error as its Value.
TEST(Crypto, CanonicalJsonOfADocument) {
  // The text is left open inside the "big" array. The loop adds 5000 elements, 38,890 characters
  // in all, each with a trailing comma, and the final 0 closes the list validly.
  std::string text = R"({"b":1,"a":[1.50,"x"],"B":null,"big":[)";
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ".25,";
  text += "0]}";
  const auto doc = json::Document::parse(text);
  ASSERT_TRUE(doc);
  const std::string expected = *canonical_json(*json::parse(text));
  EXPECT_EQ(*canonical_json(*doc), expected);
  // Hashing straight from the document must equal hashing the finished canonical text.
  EXPECT_EQ(*canonical_json_sha256(*doc), sha256_digest(expected));

  const std::string overflow_text = R"({"a":[1E400]})";
  const auto overflow = json::Document::parse(overflow_text);
  ASSERT_TRUE(overflow);
  // The error from the Value path is the reference that both document functions must match.
  const CryptoError err = canonical_json(*json::parse(overflow_text)).error();
  EXPECT_EQ(canonical_json(*overflow).error(), err);
  EXPECT_EQ(canonical_json_sha256(*overflow).error(), err);
}

}  // namespace
}  // namespace varnel::crypto
