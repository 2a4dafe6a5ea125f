// Signed policy documents: the content-hash check and the signature check through the first active
// anchor of the signer's key id, held under the manifest role.

#include "artifacts/policy_document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::policy_document {
namespace {

using test_support::key_from;
using test_support::message_of;
using test_support::parse;
using test_support::with_member;
using test_support::without_member;
using trust_anchor::AnchorRole;
using trust_anchor::TrustAnchor;
using trust_anchor::TrustAnchorSet;

constexpr std::string_view kSigner = "standard_charter_release_prod_1";

std::string key_id_of(const crypto::SigningKey& k) {
  return crypto::sha256_hex(crypto::as_chars(k.public_key())).substr(0, 16);
}
std::string pub_b64(const crypto::SigningKey& k) { return base64::encode(crypto::as_chars(k.public_key())); }

TrustAnchor anchor(const crypto::SigningKey& k, AnchorRole role, std::string status = "active") {
  return TrustAnchor{key_id_of(k), role, "Ed25519", pub_b64(k), std::move(status), false};
}
std::optional<TrustAnchorSet> manifest_of(std::vector<TrustAnchor> anchors) {
  TrustAnchorSet set;
  set.anchors = std::move(anchors);
  return set;
}

// `document` signed by `k` as a charter is: its content hash over the document with content_hash and
// signature empty, then its signature over the SHA-256 of the document with only signature empty.
json::Value signed_policy(json::Value document, const crypto::SigningKey& k) {
  document.set("content_hash", json::Value::string(""));
  document.set("signature", json::Value::string(""));
  document.set("content_hash", json::Value::string("sha256:" + crypto::sha256_hex(*crypto::canonical_json(document))));
  const crypto::Digest digest = crypto::sha256_digest(*crypto::canonical_json(document));
  document.set("signature", json::Value::string(base64::encode(crypto::as_chars(k.sign(crypto::as_chars(digest))))));
  return document;
}

// A charter policy document signed by `k` under the release key label.
json::Value charter_signed_by(const crypto::SigningKey& k) {
  json::Value charter = parse(R"({"schema":"varnel.charter_policy_document.v1","policy_id":"default",)"
                              R"("policy_source":"evidence.mode=strict\n"})");
  charter.set("signer_key_id", json::Value::string(std::string(kSigner) + ":" + key_id_of(k)));
  return signed_policy(std::move(charter), k);
}

const crypto::SigningKey kSigning = key_from(50);
const crypto::SigningKey kOther = key_from(51);

TEST(PolicyContentHash, MatchesOnlyTheExactRecomputedText) {
  const json::Value doc = charter_signed_by(kSigning);
  EXPECT_TRUE(verify_content_hash(doc));
  // The signature is blanked for the hash, so changing it alone keeps the hash valid.
  EXPECT_TRUE(verify_content_hash(with_member(doc, "signature", json::Value::string("x"))));

  const std::string declared = doc.find("content_hash")->as_string();
  std::string upper = declared;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.replace(0, 7, "sha256:");
  // The hash of the document with content_hash and signature empty, each added where missing.
  const auto recomputed = [](const json::Value& d) {
    json::Value blank = with_member(d, "content_hash", json::Value::string(""));
    blank.set("signature", json::Value::string(""));
    return "sha256:" + crypto::sha256_hex(*crypto::canonical_json(blank));
  };
  const json::Value tampered = with_member(doc, "policy_source", json::Value::string("other"));
  const json::Value no_hash = without_member(doc, "content_hash");

  struct Case {
    json::Value document;
    std::string expected;
    std::string recomputed;
  };
  const Case cases[] = {
      {with_member(doc, "content_hash", json::Value::string(declared.substr(7))), declared.substr(7), declared},
      {with_member(doc, "content_hash", json::Value::string(upper)), upper, declared},
      {tampered, declared, recomputed(tampered)},
      {no_hash, "", recomputed(no_hash)},
      {parse("[1]"), "", "sha256:" + crypto::sha256_hex("[1]")},
      {with_member(doc, "extra", parse("1e400")), declared, ""},
  };
  for (const Case& c : cases) {
    auto checked = verify_content_hash(c.document);
    ASSERT_FALSE(checked) << json::write_compact(c.document);
    EXPECT_EQ(checked.error(), PolicyDocumentError(ContentHashMismatch{c.expected, c.recomputed}));
  }
  EXPECT_EQ(message_of(PolicyDocumentError(ContentHashMismatch{"sha256:aa", "sha256:bb"})),
            "PolicyDocument content_hash mismatch (artifact tampered): expected sha256:aa, recomputed sha256:bb");
}

TEST(PolicySignature, VerifiesThroughTheFirstActiveManifestAnchor) {
  const json::Value doc = charter_signed_by(kSigning);
  const auto verified = [&](const json::Value& d, const std::optional<TrustAnchorSet>& m) {
    auto r = verify_signed_policy(d, m);
    return r ? (*r == SignedPolicy::Verified ? "verified" : "not anchored") : message_of(r.error());
  };
  const std::string failed =
      "PolicyDocument Ed25519 signature failed to verify against the published Manifest "
      "trust anchor (signer_key_id=" +
      doc.find("signer_key_id")->as_string() + ")";
  const auto manifest = manifest_of({anchor(kOther, AnchorRole::Witness), anchor(kSigning, AnchorRole::Manifest)});

  EXPECT_EQ(verified(doc, manifest), "verified");
  EXPECT_EQ(verified(doc, std::nullopt), "not anchored");
  EXPECT_EQ(verified(doc, manifest_of({anchor(kOther, AnchorRole::Manifest)})), "not anchored");
  EXPECT_EQ(verified(doc, manifest_of({anchor(kSigning, AnchorRole::Manifest, "revoked")})), "not anchored");
  // The key is anchored only under another role.
  EXPECT_EQ(verified(doc, manifest_of({anchor(kSigning, AnchorRole::Tovrin)})), "not anchored");

  // Only the first active anchor of the key id supplies the key. Its key anchored under another role
  // only: not anchored, although a later anchor of the same key id holds a key under the manifest role.
  TrustAnchor impostor = anchor(kOther, AnchorRole::Manifest);
  impostor.key_id = key_id_of(kSigning);
  EXPECT_EQ(verified(doc, manifest_of({anchor(kSigning, AnchorRole::Witness), impostor})), "not anchored");
  // The same key anchored elsewhere under the manifest role resolves.
  EXPECT_EQ(verified(doc, manifest_of({anchor(kSigning, AnchorRole::Witness), anchor(kSigning, AnchorRole::Manifest)})),
            "verified");
  // A first anchor with the key id but another key fails the signature; the later right key is not tried.
  EXPECT_EQ(verified(doc, manifest_of({impostor, anchor(kSigning, AnchorRole::Manifest)})), failed);

  // Once an anchor speaks for the signer, every fault is a signature failure.
  for (const json::Value& bad :
       {with_member(doc, "signature", json::Value::string("")), without_member(doc, "signature"),
        with_member(doc, "signature", json::Value::string(base64::encode(std::string(64, '\0')))),
        with_member(doc, "signature", json::Value::string(base64::encode(std::string(63, 'x')))),
        with_member(doc, "signature", json::Value::string("not base64")),
        with_member(doc, "policy_source", json::Value::string("changed")),
        with_member(doc, "content_hash", json::Value::string("sha256:00")),
        with_member(doc, "extra", parse("1e400"))}) {
    EXPECT_EQ(verified(bad, manifest), failed) << json::write_compact(bad);
  }
  // White space around the signature is trimmed.
  const std::string signature = doc.find("signature")->as_string();
  EXPECT_EQ(verified(with_member(doc, "signature", json::Value::string(" \n" + signature + "\t")), manifest),
            "verified");
}

TEST(PolicySignature, KeyIdIsTheTextAfterTheLastColon) {
  const json::Value doc = charter_signed_by(kSigning);
  // The signature covers signer_key_id, so each variant is signed again by hand.
  const auto resigned = [&](const std::string& signer_key_id) {
    return signed_policy(with_member(doc, "signer_key_id", json::Value::string(signer_key_id)), kSigning);
  };
  const auto manifest = manifest_of({anchor(kSigning, AnchorRole::Manifest)});
  for (const std::string& signer : {"a:b:" + key_id_of(kSigning), key_id_of(kSigning)})
    EXPECT_EQ(verify_signed_policy(resigned(signer), manifest), SignedPolicy::Verified) << signer;
  EXPECT_EQ(verify_signed_policy(resigned("label:"), manifest), SignedPolicy::NotAnchored);

  // An empty key id finds an anchor with an empty key id; a document that is not an object has one.
  TrustAnchor blank = anchor(kSigning, AnchorRole::Manifest);
  blank.key_id = "";
  EXPECT_EQ(verify_signed_policy(resigned("label:"), manifest_of({blank})), SignedPolicy::Verified);
  EXPECT_EQ(verify_signed_policy(parse("[1]"), manifest), SignedPolicy::NotAnchored);
  EXPECT_EQ(verify_signed_policy(parse("[1]"), manifest_of({blank})).error(), PolicyDocumentError(SignatureFailed{""}));
}

}  // namespace
}  // namespace varnel::policy_document
