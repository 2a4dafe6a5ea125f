// Tenant-scoped signed tree heads: the strict reader, the signing preimage as bytes, and verification's
// order of checks (tenant, reserved names, root, signature, binding) over heads signed here.

#include "attestation/sth_v2.h"

#include <gtest/gtest.h>

#include "platform/base64.h"
#include "platform/json/writer.h"
#include "test_support.h"
#include "trust/trust_keys.h"

namespace varnel::sth_v2 {
namespace {

using test_support::parse;
using E = SthV2VerifyError;

const std::string kRoot = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Folds success and failure into one string, so a table can list the expected result beside its
// input. It uses the variant name; the message text has its own test at the end.
std::string outcome(const std::expected<void, SthV2VerifyError>& r) {
  return r ? std::string("ok") : std::string(r.error().debug_name());
}
std::string read_message(std::string_view json) {
  auto r = SignedTreeHeadV2::read_from_value(parse(json));
  return r ? std::string("ok") : r.error();
}

// Declaration order matters here: public_key is computed from key, so key must be initialised
// first.
class SthV2 : public ::testing::Test {
 protected:
  const crypto::SigningKey key = trust_test::key_of(9);
  const std::string public_key = trust_test::pub_b64(key);

  // Works on its own copy and fills the signature last. That is possible because signable_bytes
  // leaves the signature out, so whatever the member held before does not affect what is signed.
  SignedTreeHeadV2 signed_head(SignedTreeHeadV2 head) const {
    head.signature = base64::encode(crypto::as_chars(key.sign(*head.signable_bytes())));
    return head;
  }
  // Signs whatever tenant it is given, even an empty or reserved one, so a refusal by verify can
  // be put down to the tenant and not to a bad signature.
  SignedTreeHeadV2 head_for(std::string tenant) const {
    return signed_head({std::move(tenant), 4, 1025, 1733913725, kRoot, {}});
  }
};

// The three integers differ (7, 3, 42), so a swap between epoch, tree_size and timestamp would
// show. In the expected text members are sorted by name and integers are quoted decimal strings;
// changing either would break signatures already made.
TEST_F(SthV2, PreimageIsTheDomainLineThenTheCanonicalFiveMembers) {
  const SignedTreeHeadV2 head{"t", 7, 3, 42, kRoot, "ignored"};
  EXPECT_EQ(*head.signable_bytes(), "varnel.v2.sth\n{\"epoch\":\"7\",\"root_hash\":\"" + kRoot +
                                        "\",\"tenant\":\"t\",\"timestamp\":\"42\",\"tree_size\":\"3\"}");
  SignedTreeHeadV2 other_signature = head;
  other_signature.signature = "x";
  EXPECT_EQ(*other_signature.signable_bytes(), *head.signable_bytes());
}

TEST_F(SthV2, ReadsObjectAndArrayFormsWithTheStrictDecimalRule) {
  const std::string members = R"("root_hash":")" + kRoot + R"(","signature":"c2ln")";
  // Pastes epoch in as raw JSON, so the caller decides on the quotes: head("5") gives a number,
  // while the same digit with quotes inside the literal gives a string.
  auto head = [&](std::string_view epoch) {
    return "{\"tenant\":\"acme\",\"epoch\":" + std::string(epoch) + ",\"tree_size\":\"3\",\"timestamp\":\"42\"," +
           members + "}";
  };
  auto read = SignedTreeHeadV2::read_from_value(parse(head(R"("18446744073709551615")")));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (SignedTreeHeadV2{"acme", UINT64_MAX, 3, 42, kRoot, "c2ln"}));
  // In array form the position names the member. A lone "0" is canonical, and "r" is accepted as a
  // root because its shape is checked by verify, not by the reader.
  EXPECT_EQ(*SignedTreeHeadV2::read_from_value(parse(R"(["t","0","3","42","r","s"])")),
            (SignedTreeHeadV2{"t", 0, 3, 42, "r", "s"}));

  const std::string expecting = "a canonical decimal u64 string (never a JSON number)";
  // Digits are checked before the leading zero: "0x5" gets the decimal message, not the one for
  // "05". 18446744073709551616 is 2^64, one above the largest value accepted. A wrong type or an
  // unknown member is reported even though other members are missing too.
  const std::pair<std::string, std::string> cases[] = {
      {head("5"), "invalid type: number, expected " + expecting},
      {head("null"), "invalid type: null, expected " + expecting},
      {head(R"("05")"), "non-canonical decimal string (leading zero)"},
      {head(R"("00")"), "non-canonical decimal string (leading zero)"},
      {head(R"("+5")"), "expected a decimal u64 string"},
      {head(R"("")"), "expected a decimal u64 string"},
      {head(R"("5 ")"), "expected a decimal u64 string"},
      {head(R"("0x5")"), "expected a decimal u64 string"},
      {head(R"("18446744073709551616")"), "number too large to fit in target type"},
      {head(R"("99999999999999999999999")"), "number too large to fit in target type"},
      {R"({"tenant":1})", "invalid type: number, expected a string"},
      {R"({"tenant":"t","epoch":"1","tree_size":"3","timestamp":"42","root_hash":"r"})", "missing field `signature`"},
      {R"({"tenant":"t","extra":1})",
       "unknown field `extra`, expected one of `tenant`, `epoch`, `tree_size`, `timestamp`, `root_hash`, `signature`"},
      {R"(["t","1","3","42","r"])", "invalid length 5, expected struct SignedTreeHeadV2 with 6 elements"},
      {R"(["t","1","3","42","r","s",0])", "invalid length 7, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct SignedTreeHeadV2"},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(read_message(json), message) << json;
}

// Covers the accepted edge of the tenant grammar: 64 characters is the longest name, and a_0-9
// mixes a letter, digits, underscore and hyphen.
TEST_F(SthV2, VerifiesASignedHeadForItsTenant) {
  EXPECT_EQ(outcome(head_for("acme-corp").verify("acme-corp", public_key)), "ok");
  EXPECT_EQ(outcome(head_for(std::string(64, 'a')).verify(std::string(64, 'a'), public_key)), "ok");
  EXPECT_EQ(outcome(head_for("a_0-9").verify("a_0-9", public_key)), "ok");
}

TEST_F(SthV2, ChecksTenantThenRootThenSignatureThenBinding) {
  struct Case {
    SignedTreeHeadV2 head;
    std::string expected_tenant;
    std::string key;
    std::string variant;
  };
  // The three root variants are edited after signing, so their signatures no longer match either.
  // Getting MalformedRootHash for them proves that the root is checked before the signature.
  SignedTreeHeadV2 upper_root = head_for("acme");
  upper_root.root_hash = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  SignedTreeHeadV2 short_root = head_for("acme");
  short_root.root_hash.pop_back();
  SignedTreeHeadV2 long_root = head_for("acme");
  long_root.root_hash += "0";
  SignedTreeHeadV2 short_signature = head_for("acme");
  short_signature.signature = base64::encode(base64::decode(short_signature.signature)->substr(0, 63));
  // 64 bytes encode to 88 characters ending in two '=' signs. The loop strips them, leaving a text
  // whose characters are all valid but whose padding is missing.
  SignedTreeHeadV2 unpadded_signature = head_for("acme");
  while (unpadded_signature.signature.back() == '=') unpadded_signature.signature.pop_back();
  const std::string raw_key = trust_test::pub(key);

  // The reserved names satisfy the grammar, so they need a check of their own. The acme corp row
  // also passes an unusable key and still gets InvalidTenant, so the tenant is judged before the
  // key. In the last row an empty expected tenant gives a mismatch: the grammar applies to the
  // tenant in the head.
  const Case cases[] = {
      // Reserved and malformed tenants are refused before the signature, however well signed.
      {head_for("default"), "default", public_key, "ReservedTenant"},
      {head_for("tenant-local"), "tenant-local", public_key, "ReservedTenant"},
      {head_for(std::string(65, 'a')), std::string(65, 'a'), public_key, "InvalidTenant"},
      {head_for(""), "", public_key, "InvalidTenant"},
      {head_for("Acme"), "Acme", public_key, "InvalidTenant"},
      {head_for("acme.corp"), "acme.corp", public_key, "InvalidTenant"},
      {head_for("acme corp"), "acme corp", "not a key", "InvalidTenant"},
      {upper_root, "acme", public_key, "MalformedRootHash"},
      {short_root, "acme", public_key, "MalformedRootHash"},
      {long_root, "acme", public_key, "MalformedRootHash"},
      // Every key and signature problem is one failure.
      {head_for("acme"), "acme", trust_test::pub_b64(trust_test::key_of(10)), "BadSignature"},
      {head_for("acme"), "acme", base64::encode(raw_key.substr(0, 31)), "BadSignature"},
      {head_for("acme"), "acme", base64::encode(raw_key + "x"), "BadSignature"},
      {head_for("acme"), "acme", base64::encode(trust_test::non_point_key()), "BadSignature"},
      {head_for("acme"), "acme", public_key.substr(0, 43), "BadSignature"},
      {short_signature, "acme", public_key, "BadSignature"},
      {unpadded_signature, "acme", public_key, "BadSignature"},
      // The binding comes after the signature: a good head for another tenant.
      {head_for("acme"), "globex", public_key, "TenantMismatch"},
      {head_for("acme"), "", public_key, "TenantMismatch"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(c.head.verify(c.expected_tenant, c.key)), c.variant) << c.head.tenant << " / " << c.key;
}

TEST_F(SthV2, EverySignedMemberChangedByOneBreaksTheSignature) {
  const SignedTreeHeadV2 good = head_for("acme-corp");
  std::vector<std::pair<std::string, SignedTreeHeadV2>> changed;
  // Starts from the good head each time, so an entry carries one edit and edits do not pile up.
  auto change = [&](std::string what, auto edit) {
    SignedTreeHeadV2 h = good;
    edit(h);
    changed.emplace_back(std::move(what), std::move(h));
  };
  change("epoch", [](SignedTreeHeadV2& h) { ++h.epoch; });
  change("tree_size", [](SignedTreeHeadV2& h) { --h.tree_size; });
  change("timestamp", [](SignedTreeHeadV2& h) { ++h.timestamp; });
  // Replaces a digit by 0, or by 1 where it was 0 already. The result stays lowercase hex, so the
  // root check passes and the failure has to come from the signature.
  for (std::size_t i = 0; i < good.root_hash.size(); ++i) {
    change("root_hash " + std::to_string(i),
           [i](SignedTreeHeadV2& h) { h.root_hash[i] = h.root_hash[i] == '0' ? '1' : '0'; });
  }
  // x and y are inside the tenant grammar, so the changed name is still well formed and gets as
  // far as the signature check.
  for (std::size_t i = 0; i < good.tenant.size(); ++i) {
    change("tenant " + std::to_string(i), [i](SignedTreeHeadV2& h) { h.tenant[i] = h.tenant[i] == 'x' ? 'y' : 'x'; });
  }
  const std::string signature = *base64::decode(good.signature);
  for (std::size_t i = 0; i < signature.size(); ++i) {
    change("signature " + std::to_string(i), [&, i](SignedTreeHeadV2& h) {
      std::string s = signature;
      // Flips the lowest bit of one raw byte, so 0x40 would become 0x41. Editing the bytes and not
      // the base64 text keeps the encoding valid.
      s[i] = static_cast<char>(s[i] ^ 0x01);
      h.signature = base64::encode(s);
    });
  }
  for (const auto& [what, head] : changed) {
    // A changed tenant is verified as its own tenant, so the signature is what fails.
    EXPECT_EQ(outcome(head.verify(head.tenant, public_key)), "BadSignature") << what;
  }
}

TEST(SthV2VerifyError, PrintsItsMessageAndDebugsAsItsName) {
  const std::tuple<E, std::string_view, std::string_view> variants[] = {
      {E::InvalidTenant, "v2 STH tenant fails the pinned grammar ^[a-z0-9_-]{1,64}$", "InvalidTenant"},
      {E::ReservedTenant, "v2 STH tenant is a reserved name", "ReservedTenant"},
      {E::MalformedRootHash, "v2 STH root_hash is not a 64-char lowercase-hex sha256", "MalformedRootHash"},
      {E::BadSignature, "v2 STH Ed25519 signature did not verify under varnel.v2.sth", "BadSignature"},
      {E::TenantMismatch, "v2 STH names a different tenant than the verified credential", "TenantMismatch"},
  };
  // Wrapping in Error keeps the message text and adds no causes, so a caller sees the same wording
  // either way.
  for (const auto& [error, text, name] : variants) {
    EXPECT_EQ(error.to_string(), text);
    EXPECT_EQ(error.debug_name(), name);
    EXPECT_EQ(Error::from(error).message(), text);
    EXPECT_TRUE(Error::from(error).causes().empty());
  }
}

}  // namespace
}  // namespace varnel::sth_v2
