/*
 * Checks Ed25519 verification and the scalar and point functions beneath it against fixed vectors,
 * signatures made by OpenSSL and hand-built edge cases. Hex texts pass through from_hex and fixed
 * into byte arrays, and verify_with then decodes the key and verifies. The rules tested are those
 * of ZIP 215: a point encoding that is not canonical is still accepted, while S must be below the
 * group order l. All scalars and coordinates are little-endian, so the last byte of a 32-byte text
 * holds the highest bits.
 */
#include "platform/ed25519.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hex.h"

namespace varnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text that does not decode records a test failure and gives no bytes, so the caller goes on
// without reading a missing value.
Bytes from_hex(std::string_view text) {
  auto decoded = hex::decode(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  return decoded ? Bytes(decoded->begin(), decoded->end()) : Bytes{};
}

// A text of the wrong length records a failure but stays within bounds: the copy takes the smaller
// of the two sizes, and bytes that the text does not supply stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> fixed(std::string_view text) {
  const Bytes b = from_hex(text);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(b.size(), N) << text;
  std::copy_n(b.begin(), std::min(N, b.size()), out.begin());
  return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Decodes the key and verifies; a key that does not decode rejects.
bool verify_with(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> message,
                 const std::array<std::uint8_t, 64>& signature) {
  // Verification takes the encoded key as well as the point, because Ed25519 hashes the key's
  // bytes as given and several encodings can decode to one point.
  const auto point = ed25519::decode_point(key);
  return point && ed25519::verify(*point, key, message, signature);
}

TEST(Ed25519, EdgeCaseVectorsGiveTheirZip215Verdict) {
  std::ifstream in(VARNEL_VECTORS_DIR "/ed25519-edge-cases.json");
  ASSERT_TRUE(in) << "missing vectors";
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();

  // The file is an array of flat objects whose strings hold no escapes.
  auto string_after = [&](std::string_view name, std::size_t from) {
    // The search needs exactly one space after the colon. It starts at the current object's
    // "number" but does not stop at the object's end, so a field missing there would be taken from
    // a later one.
    const std::size_t at = json.find("\"" + std::string(name) + "\": \"", from);
    if (at == std::string::npos) return std::string();
    // Skips two quotes around the name, the colon, the space and the opening quote, five
    // characters besides the name: for "key" the value starts 8 after the match.
    const std::size_t start = at + name.size() + 5;
    return json.substr(start, json.find('"', start) - start);
  };
  int count = 0, valid = 0;
  // Each object is found by its "number" field, which has to come before the other fields, since
  // they are searched for from there on.
  for (std::size_t at = json.find("\"number\""); at != std::string::npos; at = json.find("\"number\"", at + 1)) {
    // The 10 covers "number" with its quotes, the colon and the space; the number runs from there
    // to the next comma.
    const std::string number = json.substr(at + 10, json.find(',', at) - at - 10);
    const std::size_t verdict = json.find("\"zip215_valid\": ", at);
    ASSERT_NE(verdict, std::string::npos);
    // The 16 is the length of the quoted name, colon and space, so the comparison starts on the
    // first letter of true or false.
    const bool expected = json.compare(verdict + 16, 4, "true") == 0;
    const auto key = fixed<32>(string_after("key", at));
    const auto sig = fixed<64>(string_after("sig", at));
    const Bytes msg = bytes_of(string_after("msg", at));
    EXPECT_EQ(verify_with(key, msg, sig), expected) << "vector " << number;
    ++count;
    valid += expected ? 1 : 0;
  }
  // The totals catch a file that is cut short or laid out differently, for which the loop could
  // run few times or not at all and still pass. They leave 457 - 413 = 44 vectors that must be
  // rejected.
  EXPECT_EQ(count, 457);
  EXPECT_EQ(valid, 413);
}

// All three fields are hex, the message too: "72" is a single byte and "" is the empty message.
struct Rfc8032Case {
  const char* key;
  const char* message;
  const char* signature;
};

TEST(Ed25519, Rfc8032VectorsVerify) {
  const Rfc8032Case cases[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
       "4655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302ae"
       "eb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28"
       "dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(verify_with(fixed<32>(c.key), from_hex(c.message), fixed<64>(c.signature))) << c.key;
  }
}

// A key and signature made by OpenSSL from a fixed seed.
class OpenSslSigned : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<std::uint8_t, 32> seed;
    // Runs 1, 8, 15 up to 7 * 31 + 1 = 218, so each value fits a byte. The fixed seed gives the
    // same key and signature on each run, since Ed25519 signing uses no randomness.
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(7 * i + 1);
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
    ASSERT_NE(pkey, nullptr);
    // OpenSSL reads these as the buffer sizes and overwrites them with the lengths written.
    std::size_t key_len = key.size(), sig_len = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest passed to EVP_DigestSignInit is null because Ed25519 does its own hashing;
    // OpenSSL refuses a named one. The result is kept in ok and asserted only after both frees, as
    // a failed ASSERT returns from SetUp at once.
    const bool ok = EVP_PKEY_get_raw_public_key(pkey, key.data(), &key_len) == 1 &&
                    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &sig_len, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    ASSERT_TRUE(ok);
  }

  Bytes message = bytes_of("varnel-verify signs this message");
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 64> signature{};
};

TEST_F(OpenSslSigned, VerifiesAndRejectsAnyFlippedBit) {
  EXPECT_TRUE(verify_with(key, message, signature));

  // Bit n is bit n % 8 of byte n / 8: 100 is bit 4 of byte 12, and 255 the top bit of byte 31.
  // Each round copies the signature afresh, so exactly one bit differs from the valid one.
  for (std::size_t bit : {0u, 100u, 254u, 255u}) {  // R, including its sign bit
    auto sig = signature;
    sig[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_with(key, message, sig)) << "R bit " << bit;
  }
  // S fills bytes 32 to 63, so bit 256 is its lowest bit and bit 500 is bit 4 of byte 62.
  for (std::size_t bit : {256u, 300u, 500u}) {  // S
    auto sig = signature;
    sig[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_with(key, message, sig)) << "S bit " << bit;
  }
  // A changed key may no longer decode to a point or may decode to another one; verify_with
  // returns false in both cases.
  for (std::size_t bit : {0u, 77u, 255u}) {
    auto k = key;
    k[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_with(k, message, signature)) << "key bit " << bit;
  }
  auto msg = message;
  msg.back() ^= 1;
  EXPECT_FALSE(verify_with(key, msg, signature));
  EXPECT_FALSE(verify_with(key, Bytes{}, signature));
}

TEST_F(OpenSslSigned, RejectsSPlusL) {
  // [S + l]B = [S]B, so only the range test refuses it.
  constexpr std::uint8_t l[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  auto sig = signature;
  unsigned carry = 0;
  // Adds l to S byte by byte from the lowest, keeping the low 8 bits and carrying the rest: 0x20 +
  // 0xed = 0x10d stores 0x0d and carries 1.
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = sig[32 + i] + l[i] + carry;
    sig[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  // S is below l and l is just over 2^252, so the sum is below 2^254 and fits in 32 bytes. A carry
  // here would mean that the bytes no longer hold S + l.
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(verify_with(key, message, sig));
}

TEST(Ed25519, ScalarRangeAndReduction) {
  // The bound is strict: l - 1 is the largest scalar accepted. The last row is 2^255, with only
  // the top bit set.
  const std::pair<const char*, bool> range[] = {
      {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", true},   // l - 1
      {"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", false},  // l
      {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", false},  // l + 1
      {"0000000000000000000000000000000000000000000000000000000000000080", false},
  };
  for (const auto& [text, below] : range) EXPECT_EQ(ed25519::scalar_is_canonical(fixed<32>(text)), below) << text;

  struct Case {
    const char* wide;
    const char* reduced;
  };
  // Reduces 64-byte numbers modulo l. The first row is 2^512 - 1, the second l itself, which gives
  // 0, and the third l - 1, which stays as it is. In the fourth the upper half is 8 * l, so it
  // vanishes and leaves the low half, 0x3039 = 12345. The fifth is 2^512 - 2^252.
  const Case cases[] = {
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "000f9c44e31106a447938568a71b0ed065bef517d273ecce3d9a307c1b419903"},
      {"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"
       "0000000000000000000000000000000000000000000000000000000000000000",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"
       "0000000000000000000000000000000000000000000000000000000000000000",
       "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"},
      {"3930000000000000000000000000000000000000000000000000000000000000"
       "689faee7d21893c0b2e6bc17f5cef7a600000000000000000000000000000080",
       "3930000000000000000000000000000000000000000000000000000000000000"},
      {"00000000000000000000000000000000000000000000000000000000000000f0"
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "eee291a1fd7418fc1d307d0b8615ede465bef517d273ecce3d9a307c1b419903"},
      {"38b4e652e44da7f2370d9e260e27136550a4a3a6d07f5c0c332f8b1224083fd2"
       "2b902f8911e81818f8c99d5d5d9831957504d90e945de2e8f54ee781cc75f636",
       "69e635e2b59edaf289828e009b47ac5dd30f507e94a31614a8be389e1655b504"},
      {"d85099095aa300165a67036f9b540d6b8f0be21124179c3dd9f73817ce6e118d"
       "264aad6cb6dd210faf94acd3cf92c190237cb11f5d108cf25930263938b370a1",
       "841ac4e571c9aab54df078817d95682262aed88f044783d0d94ebef20ceea708"},
      {"b5769fa0f1483f95a90d9df2f130d60fcf04bd93f50ae69514da8c659ce2b10c"
       "ccdaebf990d19838b0d7ec0b3e97818ecb96c4dbadbe172296d5234a42b24c6b",
       "fbfa1ec8eb3a28a0e6867e40d52d53090b65e07e85158eb020b4e9cfd6832400"},
  };
  for (const auto& c : cases) {
    const auto wide = fixed<64>(c.wide);
    const auto got = ed25519::reduce_scalar(wide);
    EXPECT_EQ(hex::encode(got), c.reduced) << c.wide;
  }
}

TEST(Ed25519, DecodeEncodeAndSmallOrder) {
  // The eight points whose order divides 8: one of order 1, one of order 2, two of order 4 and
  // four of order 8. Rows that differ only in the last byte's top bit, such as 7a and fa, share y
  // and have opposite x.
  const char* small_order[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",  // identity
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
      "0000000000000000000000000000000000000000000000000000000000000000",  // order 4
      "0000000000000000000000000000000000000000000000000000000000000080",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",  // order 8
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
  };
  for (const char* text : small_order) {
    const auto bytes = fixed<32>(text);
    const auto point = ed25519::decode_point(bytes);
    ASSERT_TRUE(point.has_value()) << text;
    EXPECT_TRUE(ed25519::has_small_order(*point)) << text;
    EXPECT_EQ(hex::encode(ed25519::encode_point(*point)), text);
  }
  // x = 0 with the sign bit set decodes (to the identity and to the point of order 2) and re-encodes
  // without it.
  const std::pair<const char*, const char*> signed_zero[] = {
      {"0100000000000000000000000000000000000000000000000000000000000080", small_order[0]},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", small_order[1]},
  };
  // The expected texts are rows 0 and 1 of small_order, so those two have to stay first in that
  // table.
  for (const auto& [text, canonical] : signed_zero) {
    const auto point = ed25519::decode_point(fixed<32>(text));
    ASSERT_TRUE(point.has_value()) << text;
    EXPECT_EQ(hex::encode(ed25519::encode_point(*point)), canonical);
  }

  // Two public keys from the RFC 8032 cases and the standard base point, whose y is 4/5. They
  // guard against a has_small_order that says yes to everything.
  for (const char* text : {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
                           "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
                           "5866666666666666666666666666666666666666666666666666666666666666"}) {
    const auto point = ed25519::decode_point(fixed<32>(text));
    ASSERT_TRUE(point.has_value()) << text;
    EXPECT_FALSE(ed25519::has_small_order(*point)) << text;
    EXPECT_EQ(hex::encode(ed25519::encode_point(*point)), text);
  }

  // y >= p: y = p + 3 decodes to the point of y = 3; y = p + 2 is not on the curve, nor is y = 2.
  const auto big = ed25519::decode_point(fixed<32>("f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"));
  // p is 2^255 - 19, whose lowest byte is 0xed; adding 3 gives the 0xf0 that starts this text.
  // Encoding writes y reduced modulo p, hence the 03 below.
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(ed25519::has_small_order(*big));
  EXPECT_EQ(hex::encode(ed25519::encode_point(*big)),
            "0300000000000000000000000000000000000000000000000000000000000000");
  // Refused for want of a matching x, not for being above p: the case before it is above p too and
  // decodes.
  EXPECT_FALSE(ed25519::decode_point(fixed<32>("efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")));
  EXPECT_FALSE(ed25519::decode_point(fixed<32>("0200000000000000000000000000000000000000000000000000000000000000")));
}

}  // namespace
}  // namespace varnel
