// The charter policy document: the projection of the enforcement plan, its refusals, the signing order
// and the refusal of every key but the pinned one.

#include "governance/charter_policy_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::charter_policy_document {
namespace {

using test_support::key_from;
using test_support::message_of;
using test_support::parse;

// The rules the plan projects to, as compact JSON, or the refusal's text.
std::string rules_or_refusal(std::string_view plan) {
  auto document = project_enforcement_plan(plan, "label:0123456789abcdef");
  if (!document) return message_of(document.error());
  return json::write_compact(*document->find("rules"));
}

TEST(CharterProjection, GroupsStatementsByRuleIdInFirstOccurrenceOrder) {
  struct Case {
    std::string_view plan;
    std::string_view rules;
  };
  const Case cases[] = {
      // a.b keeps its first place although a later line joins it after x.
      {"a.b.c=1\na.b.d = 2\nx=3\na.b.e=4\n",
       R"([{"id":"a.b","statements":["a.b.c=1","a.b.d = 2","a.b.e=4"]},{"id":"x","statements":["x=3"]}])"},
      // A key without a dot is its own rule id, so a and a.b share the rule a.
      {"a=1\na.b=2\na.b.c=3", R"([{"id":"a","statements":["a=1","a.b=2"]},{"id":"a.b","statements":["a.b.c=3"]}])"},
      // Rule ids compare byte for byte.
      {"A.x=1\na.x=2", R"([{"id":"A","statements":["A.x=1"]},{"id":"a","statements":["a.x=2"]}])"},
      // Comments wherever the first non-blank character is "#"; a later "#" belongs to the value. The
      // statement is the trimmed line, blanks around "=" kept; further "=" belong to the value.
      {"# header\n\n   # indented comment\n  k.v \t=  x # kept  \nk.w=a=b\n",
       R"([{"id":"k","statements":["k.v \t=  x # kept","k.w=a=b"]}])"},
      // Unicode white space is trimmed; carriage returns belong to the line break.
      {"\xe3\x80\x80_-.z=\xc3\xa9\xc2\xa0\r\n\r\n", "[{\"id\":\"_-\",\"statements\":[\"_-.z=\xc3\xa9\"]}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_or_refusal(c.plan), c.rules) << c.plan;
}

TEST(CharterProjection, RefusesTheFirstLineThatIsNotAnAssignment) {
  struct Case {
    std::string_view plan;
    std::size_t line_number;
    std::string_view line;
  };
  const Case cases[] = {
      {"# c\n\nok=1\nno equals sign\nalso bad", 4, "no equals sign"},
      {"=value", 1, "=value"},
      {"k = \t", 1, "k ="},
      {"a b=1", 1, "a b=1"},
      {"\xc3\xa9=1", 1, "\xc3\xa9=1"},
      {".a=1", 1, ".a=1"},
      {"a.=1", 1, "a.=1"},
      {"a..b=1", 1, "a..b=1"},
      {"k=v\r\n\r\n\tbad line \r\n", 3, "bad line"},
      // A byte-order mark is neither white space nor a key character.
      {"\xef\xbb\xbfk=v\n", 1, "\xef\xbb\xbfk=v"},
  };
  for (const Case& c : cases) {
    auto document = project_enforcement_plan(c.plan, "l:k");
    ASSERT_FALSE(document.has_value()) << c.plan;
    EXPECT_EQ(document.error(), CharterPolicyError(LineNotAssignment{std::string(c.line), c.line_number})) << c.plan;
  }
  EXPECT_EQ(rules_or_refusal("ok=1\n\xef\xbb\xbf\ttab\"q\"\\=1"),
            "the compiled enforcement plan carries a line that is not a dotted-key assignment (line 2): "
            "\"\\u{feff}\\ttab\\\"q\\\"\\\\=1\". The projection copies assignments verbatim and cannot group "
            "anything else; recut the plan or extend the projection deliberately.");
}

TEST(CharterProjection, RefusesPlansWithoutAssignmentsOrNotUtf8) {
  const std::string none =
      "the compiled enforcement plan carries no assignments; refusing to sign a charter that asserts no enforcement";
  EXPECT_EQ(rules_or_refusal(""), none);
  EXPECT_EQ(rules_or_refusal("# only comments\n\n  \r\n\t# more\n"), none);

  const std::string prefix = "the compiled enforcement plan is not valid UTF-8: ";
  EXPECT_EQ(rules_or_refusal("k=\xff"), prefix + "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(rules_or_refusal("k=\xe2\x82x"), prefix + "invalid utf-8 sequence of 2 bytes from index 2");
  EXPECT_EQ(rules_or_refusal("k=\xed\xa0\x80"), prefix + "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(rules_or_refusal("k=\xf0\x9f\x98"), prefix + "incomplete utf-8 byte sequence from index 2");
  // UTF-8 is tested before any line.
  EXPECT_EQ(rules_or_refusal("bad line\nk=\xc3"), prefix + "incomplete utf-8 byte sequence from index 11");
}

TEST(CharterSigning, DocumentMembersHashThenSignature) {
  const std::string plan = "# plan\nevidence.retention.days = 30\nevidence.retention.mode=strict\n";
  const crypto::SigningKey key = key_from(7);
  auto signed_policy = sign_enforcement_plan(plan, "test_label", key);
  ASSERT_TRUE(signed_policy) << signed_policy.error().to_string();
  const json::Value& doc = signed_policy->document;

  const std::string plan_hex = crypto::sha256_hex(plan);
  const std::string key_id = crypto::sha256_hex(crypto::as_chars(key.public_key())).substr(0, 16);
  EXPECT_EQ(signed_policy->policy_id, "varnel-default-charter-" + plan_hex.substr(0, 16));
  EXPECT_EQ(signed_policy->enforcement_plan_sha256, "sha256:" + plan_hex);
  EXPECT_EQ(signed_policy->signer_key_id, "test_label:" + key_id);
  ASSERT_EQ(doc.as_object().size(), 8u);
  EXPECT_EQ(doc.find("schema")->as_string(), "varnel.charter_policy_document.v1");
  EXPECT_EQ(doc.find("policy_source")->as_string(), "varnel.default_enforcement_plan");
  EXPECT_EQ(doc.find("policy_id")->as_string(), signed_policy->policy_id);
  EXPECT_EQ(doc.find("enforcement_plan_sha256")->as_string(), signed_policy->enforcement_plan_sha256);
  EXPECT_EQ(doc.find("signer_key_id")->as_string(), signed_policy->signer_key_id);
  EXPECT_EQ(doc.find("content_hash")->as_string(), signed_policy->content_hash);

  // The content hash covers both empty; the signature covers the hash in place and signature empty.
  json::Value blank = doc;
  blank.set("signature", json::Value::string(""));
  const std::string signed_text = *crypto::canonical_json(blank);
  blank.set("content_hash", json::Value::string(""));
  EXPECT_EQ(signed_policy->content_hash, "sha256:" + crypto::sha256_hex(*crypto::canonical_json(blank)));
  const std::string signature = doc.find("signature")->as_string();
  EXPECT_EQ(signature.size(), 88u);
  auto verifying = crypto::VerifyingKey::from_bytes(crypto::as_chars(key.public_key()));
  const crypto::Digest digest = crypto::sha256_digest(signed_text);
  EXPECT_TRUE(crypto::ed25519_verify(*verifying, crypto::as_chars(digest), *base64::decode(signature)));

  // The file is the canonical text and exactly one line feed; signing again gives the same bytes.
  const std::string bytes = *signed_policy->to_bytes();
  EXPECT_EQ(bytes, *crypto::canonical_json(doc) + "\n");
  EXPECT_EQ(bytes, *sign_enforcement_plan(plan, "test_label", key)->to_bytes());
}

TEST(CharterSigning, PlanDigestsCoverRawBytes) {
  const crypto::SigningKey key = key_from(7);
  auto lf = sign_enforcement_plan("a.b=1\nc=2\n", "l", key);
  auto crlf = sign_enforcement_plan("a.b=1\r\nc=2\r\n", "l", key);
  auto comment = sign_enforcement_plan("a.b=1\nc=2\n# note\n", "l", key);
  ASSERT_TRUE(lf && crlf && comment);
  EXPECT_EQ(*lf->document.find("rules"), *crlf->document.find("rules"));
  EXPECT_EQ(*lf->document.find("rules"), *comment->document.find("rules"));
  EXPECT_NE(lf->policy_id, crlf->policy_id);
  EXPECT_NE(lf->policy_id, comment->policy_id);
  EXPECT_NE(lf->enforcement_plan_sha256, crlf->enforcement_plan_sha256);
}

TEST(CharterSigning, ReleaseSigningTakesOnlyThePinnedKey) {
  const crypto::SigningKey pinned = key_from(40);
  const std::string pinned_hex = hex::encode(pinned.public_key());

  auto released = sign_release_default_charter("k=v\n", pinned, pinned_hex);
  ASSERT_TRUE(released) << released.error().to_string();
  EXPECT_TRUE(released->signer_key_id.starts_with("standard_charter_release_prod_1:"));

  // Another key is refused before the plan is read: a bad plan still reports the key.
  const crypto::SigningKey other = key_from(41);
  auto refused = sign_release_default_charter("not an assignment", other, pinned_hex);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message_of(refused.error()),
            "the charter-release signing key does not match the pinned public key (expected " + pinned_hex + ", got " +
                hex::encode(other.public_key()) +
                "); a box publishes only the pinned key as a Manifest anchor, so a document signed by any other "
                "key would never verify");

  const std::string malformed = "the pinned charter-release public key is malformed: ";
  EXPECT_EQ(message_of(sign_release_default_charter("k=v", pinned, pinned_hex.substr(1)).error()),
            malformed + "not hex: Odd number of digits");
  EXPECT_EQ(message_of(sign_release_default_charter("k=v", pinned, pinned_hex + "00").error()),
            malformed + "must decode to exactly 32 bytes");

  // The compiled-in key decodes; a key that is not it is refused under it.
  ASSERT_TRUE(charter_release_public_key());
  auto unpinned = sign_release_default_charter("k=v", other);
  if (*charter_release_public_key() != other.public_key()) {
    ASSERT_FALSE(unpinned);
    EXPECT_TRUE(std::holds_alternative<SigningKeyMismatch>(unpinned.error().variant()));
  }
}

TEST(CharterSigning, CanonicalAndInsertHelpers) {
  EXPECT_EQ(message_of(canonical(parse("[1e400]")).error()),
            "canonicalizing the charter policy document failed: serialization error: NaN and +/-Infinity are not "
            "permitted in JSON");
  json::Value array = parse("[1]");
  insert(array, "k", json::Value::string("v"));
  EXPECT_EQ(array, parse("[1]"));
  json::Value object = parse(R"({"a":1,"k":2})");
  insert(object, "a", json::Value::integer(3));
  EXPECT_EQ(json::write_compact(object), R"({"a":3,"k":2})");
}

}  // namespace
}  // namespace varnel::charter_policy_document
