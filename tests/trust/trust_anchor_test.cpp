// Reading, validating, self-signature checking and key lookup of trust-anchor manifests.

#include "trust/trust_anchor.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"
#include "trust/trust_anchor_build.h"
#include "trust/trust_keys.h"

namespace varnel::trust_anchor {
namespace {

using test_support::message_of;
using trust_test::key_of;
using trust_test::pub;
using trust_test::pub_b64;

// The seeds are fixed, so each run gets the same keys and a rebuilt manifest equals the earlier
// one. These constants must stay above `kBytes`, whose initializer calls `built()` and so needs
// the keys ready: variables at namespace scope in one source file are initialized in the order
// they are defined.
const crypto::SigningKey kManifestKey = key_of(1);
const crypto::SigningKey kTovrinKey = key_of(2);
const crypto::SigningKey kWitnessKey = key_of(3);

// witness (independent), tovrin, manifest
TrustAnchorSet built() {
  // The tests address anchors by this order: index 0 is the independent witness, 1 tovrin, 2
  // manifest. Changing the order would make the edits below hit other anchors than their expected
  // messages assume.
  auto m =
      trust_anchor_build::build_from_seeds(kManifestKey, kTovrinKey, kWitnessKey, true, std::nullopt, {}, std::nullopt);
  // An `ASSERT_` macro cannot stand here: it leaves with a plain `return;`, which does not compile
  // in a function that returns a value.
  EXPECT_TRUE(m.has_value());
  return *m;
}

// Signed once at start-up and then used as the common source text. The edits below work on parsed
// copies, so the signature inside stays the one made for the unedited record.
const std::string kBytes = *trust_anchor_build::stable_manifest_bytes(built());

// Each call parses anew, so a case may edit its document freely without affecting the next one.
json::Value doc() { return *json::parse(kBytes); }

// The result refers into `d`, so assigning to it replaces the anchor in the document itself. It
// must not be used after `d` is gone or its `anchors` member has been replaced.
json::Value& anchor_at(json::Value& d, std::size_t i) { return d.find("anchors")->as_array()[i]; }

// The reading result of a document edited by `edit`, written compactly.
std::string read_edited(const std::function<void(json::Value&)>& edit) {
  json::Value d = doc();
  edit(d);
  return message_of(TrustAnchorSet::from_json(json::write_compact(d)));
}

// The self-signature check of a document edited by `edit`, after it has read.
std::string verify_edited(const std::function<void(json::Value&)>& edit) {
  json::Value d = doc();
  edit(d);
  auto set = TrustAnchorSet::from_json(json::write_compact(d));
  // The prefix keeps a document that fails to read apart from one whose signature fails, so a case
  // that expects a signature error cannot pass because of a reading error.
  if (!set) return "<unread> " + set.error();
  return message_of(set->verify_self_signature());
}

TEST(TrustAnchorSet, ReadsItsOwnBytesInAnyLayout) {
  auto set = TrustAnchorSet::from_json(kBytes);
  ASSERT_TRUE(set.has_value()) << set.error();
  // This also needs two builds from the same seeds to give equal sets, since the right side is
  // built again here.
  EXPECT_EQ(*set, built());
  EXPECT_TRUE(set->verify_self_signature().has_value());
  // Compact, reordered members and a final line feed read to the same record.
  json::Value d = doc();
  // Only the top-level members change places; the order inside anchors, policy and signature stays
  // as written.
  std::ranges::reverse(d.as_object());
  EXPECT_EQ(*TrustAnchorSet::from_json(json::write_compact(d) + "\n"), *set);
}

TEST(TrustAnchorSet, ReadingFailures) {
  // Taken from the built set rather than spelled out, because the validation messages below name
  // the failing anchor by its key id.
  const std::string key_id = built().anchors[0].key_id;
  const struct {
    std::function<void(json::Value&)> edit;
    // The start of this text also selects the comparison: with `parsing ` in front, a position
    // must follow; otherwise the whole message must be equal.
    std::string expected;
  } cases[] = {
      {[](json::Value& d) { d.set("comment", json::Value::string("x")); },
       "parsing trust-anchor set: unknown field `comment`, expected one of `schema`, `anchors`, `policy`, `signature`"},
      {[](json::Value& d) {
         // Appended to the member list directly because `set` replaces the value of a name that is
         // already there and so could not produce a duplicate.
         d.as_object().push_back({"schema", json::Value::string("x")});
       },
       "parsing trust-anchor set: duplicate field `schema`"},
      {[](json::Value& d) { d.erase("policy"); }, "parsing trust-anchor set: missing field `policy`"},
      {[](json::Value& d) {
         // A repeated declared member is refused in a nested record too, even though both values
         // are valid and equal. Repeated undeclared members pass there, as ReadingAccepts shows.
         anchor_at(d, 0).as_object().push_back({"role", json::Value::string("witness")});
       },
       "parsing trust-anchor set: duplicate field `role`"},
      {[](json::Value& d) { anchor_at(d, 0).erase("status"); }, "parsing trust-anchor set: missing field `status`"},
      {[](json::Value& d) { anchor_at(d, 0).set("role", json::Value::string("Witness")); },
       "parsing trust-anchor set: unknown variant `Witness`, expected one of `receipt_service`, `witness`, `tovrin`, "
       "`sidecar`, `manifest`, `model_signer`, `catalog_signer`, `binding_signer`, `capability_issuer`, `mint_issuer`"},
      {[](json::Value& d) { anchor_at(d, 0).set("independent", json::Value()); },
       "parsing trust-anchor set: invalid type: null, expected a boolean"},
      {[](json::Value& d) { d.set("anchors", json::Value::string("x")); },
       "parsing trust-anchor set: invalid type: string \"x\", expected a sequence"},
      {[](json::Value& d) { d.set("policy", json::Value::boolean(true)); },
       "parsing trust-anchor set: invalid type: boolean `true`, expected struct AnchorPolicy"},
      {[](json::Value& d) {
         // The policy may come as an array of its two lists in order. Two of the three elements
         // fill the record, and the surplus third one is reported as trailing characters, not as a
         // wrong length.
         d.set("policy", json::Value::array({json::Value::array(), json::Value::array(), json::Value::array()}));
       },
       "parsing trust-anchor set: trailing characters"},
      {[](json::Value& d) { anchor_at(d, 0) = json::Value::array({json::Value::string("a")}); },
       "parsing trust-anchor set: invalid length 1, expected struct TrustAnchor with 6 elements"},
      {[](json::Value& d) { d.set("schema", json::Value::string("varnel.trust_anchor_manifest.v2")); },
       "unexpected trust-anchor schema: varnel.trust_anchor_manifest.v2 (want varnel.trust_anchor_manifest.v1)"},
      {[](json::Value& d) { anchor_at(d, 0).set("algorithm", json::Value::string("ed25519")); },
       "anchor " + key_id + " algorithm ed25519 is not the v1-pinned Ed25519"},
      {[](json::Value& d) { d.find("policy")->set("accepted_algorithms", json::Value::array()); },
       "anchor " + key_id + " algorithm Ed25519 not in policy.accepted_algorithms"},
      // Two failing anchors: the first in list order is reported.
      {[](json::Value& d) {
         // The witness and tovrin anchors both lose their role here. The message spells the role
         // `Witness`, while the document form is `witness`; the capitalized form is refused when
         // read, as a case above shows.
         d.find("policy")->set("accepted_roles", json::Value::array({json::Value::string("manifest")}));
       },
       "anchor " + key_id + " asserts role Witness not in policy.accepted_roles"},
  };
  for (const auto& c : cases) {
    const std::string got = read_edited(c.edit);
    // A reading failure names where it lies (positions: ReadingFailuresNameTheirPosition).
    if (c.expected.starts_with("parsing ")) {
      // The column is left open because it depends on the length of keys and signatures in the
      // built manifest.
      EXPECT_TRUE(got.starts_with(c.expected + " at line 1 column ")) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }

  const struct {
    std::string text;
    std::string expected;
  } texts[] = {
      {"", "parsing trust-anchor set: EOF while parsing a value at line 1 column 0"},
      {" \n\t", "parsing trust-anchor set: EOF while parsing a value at line 2 column 1"},
      {kBytes + "x", "parsing trust-anchor set: trailing characters at line " +
                         std::to_string(std::ranges::count(kBytes, '\n') + 1) + " column 1"},
      {"5", "parsing trust-anchor set: invalid type: number, expected struct TrustAnchorSet at line 1 column 1"},
      {R"(["varnel.trust_anchor_manifest.v1", [], {"accepted_roles": [], "accepted_algorithms": []}])",
       "parsing trust-anchor set: invalid length 3, expected struct TrustAnchorSet with 4 elements at line 1 column "
       "90"},
  };
  for (const auto& t : texts) EXPECT_EQ(message_of(TrustAnchorSet::from_json(t.text)), t.expected) << t.text;
}

TEST(TrustAnchorSet, ReadingFailuresNameTheirPosition) {
  // The byte at which a reader going front to back knows: a member name's closing quote, the closing
  // bracket of a record that ends too early, the comma before a surplus element, the opening bracket of
  // a container of the wrong kind, the last byte of any other value.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"schema":"x","comment":1})",
       "unknown field `comment`, expected one of `schema`, `anchors`, `policy`, `signature` at line 1 column 23"},
      {"{\"schema\":\"a\",\r\n\"schema\":\"b\"}", "duplicate field `schema` at line 2 column 8"},
      {R"({"schema":"x"})", "missing field `anchors` at line 1 column 14"},
      {"{\n \"anchors\": {}}", "invalid type: map, expected a sequence at line 2 column 13"},
      {R"({"anchors":[["k","Witness","a","p","s"]]})",
       "unknown variant `Witness`, expected one of `receipt_service`, `witness`, `tovrin`, `sidecar`, `manifest`, "
       "`model_signer`, `catalog_signer`, `binding_signer`, `capability_issuer`, `mint_issuer` at line 1 column 26"},
      {R"({"anchors":[["k"]]})", "invalid length 1, expected struct TrustAnchor with 6 elements at line 1 column 17"},
      {R"({"policy":[[],[],[]]})", "trailing characters at line 1 column 17"},
      {R"({"anchors":[{"key_id":"k","role":"witness","independent":null}]})",
       "invalid type: null, expected a boolean at line 1 column 61"},
      {R"("x")", "invalid type: string \"x\", expected struct TrustAnchorSet at line 1 column 3"},
      // What a value holds is read before what follows it, also when a byte follows it directly.
      {R"({"schema":"x"} x)", "missing field `anchors` at line 1 column 14"},
      {"1 $", "invalid type: number, expected struct TrustAnchorSet at line 1 column 1"},
      {"1$", "invalid type: number, expected struct TrustAnchorSet at line 1 column 1"},
      {"0x", "invalid type: number, expected struct TrustAnchorSet at line 1 column 1"},
      {"-1.5e3e", "invalid type: number, expected struct TrustAnchorSet at line 1 column 6"},
      {"true!", "invalid type: boolean `true`, expected struct TrustAnchorSet at line 1 column 4"},
      {"nullnull", "invalid type: null, expected struct TrustAnchorSet at line 1 column 4"},
      {R"("x"y)", "invalid type: string \"x\", expected struct TrustAnchorSet at line 1 column 3"},
      {R"({"schema":"x"}{)", "missing field `anchors` at line 1 column 14"},
  };
  for (const auto& c : cases) {
    // Compared in full, unlike the edited documents above, since these short texts have columns
    // that can be counted by hand.
    EXPECT_EQ(message_of(TrustAnchorSet::from_json(c.text)), "parsing trust-anchor set: " + c.expected) << c.text;
  }
}

TEST(TrustAnchorSet, ReadingAccepts) {
  // Undeclared members of nested records are skipped, repeated or not; the role also reads as a
  // one-member object; an empty anchor list passes any policy; a revoked anchor validates.
  for (const auto& edit : std::vector<std::function<void(json::Value&)>>{
           [](json::Value& d) {
             // `set` adds the first `note` and the append adds a second one, so this covers both
             // an unknown and a repeated unknown member. The same kind of member at the top level
             // is an error.
             anchor_at(d, 0).set("note", json::Value::string("a"));
             anchor_at(d, 0).as_object().push_back({"note", json::Value::string("b")});
             d.find("signature")->set("comment", json::Value::integer(1));
           },
           [](json::Value& d) {
             // Builds `{"witness": null}`: the member name selects the role and the null carries
             // no further data.
             json::Value role = json::Value::object();
             role.set("witness", json::Value());
             anchor_at(d, 0).set("role", std::move(role));
           },
           [](json::Value& d) {
             d.set("anchors", json::Value::array());
             // With no role accepted, one anchor would be enough to fail. The role check runs per
             // anchor, so an empty list has nothing to refuse.
             d.find("policy")->set("accepted_roles", json::Value::array());
           },
           [](json::Value& d) { anchor_at(d, 1).set("status", json::Value::string("revoked")); },
       }) {
    // Reading does not check the signature. These edits would in part break it: a changed `status`
    // reads here but fails in SelfSignatureCoversTheRecordOnly.
    EXPECT_EQ(read_edited(edit), "<ok>");
  }
  // The array form of the whole manifest and of an anchor, whose flag may be left out.
  json::Value d = doc();
  json::Value& tovrin = anchor_at(d, 1);
  // The position gives each element its meaning, so this order must match the record's. The list
  // copies the members before the assignment replaces the object they came from. The sixth
  // element, `independent`, is left out.
  tovrin = json::Value::array({*tovrin.find("key_id"), *tovrin.find("role"), *tovrin.find("algorithm"),
                               *tovrin.find("public_key"), *tovrin.find("status")});
  // Must follow the rewrite of the tovrin anchor, because it copies `anchors` as it stands; the
  // other two anchors keep their object form.
  const json::Value positional =
      json::Value::array({*d.find("schema"), *d.find("anchors"), *d.find("policy"), *d.find("signature")});
  auto set = TrustAnchorSet::from_json(json::write_compact(positional));
  ASSERT_TRUE(set.has_value()) << set.error();
  // Equality shows that the missing flag reads as false, the value the tovrin anchor was built
  // with.
  EXPECT_EQ(*set, built());
}

TEST(TrustAnchorSet, SelfSignatureCoversTheRecordOnly) {
  const std::string invalid = "manifest self-signature invalid: signature verification failed";
  const std::string signer = pub_b64(kManifestKey);
  // This key decodes as a valid point, so it passes key parsing and is refused only at
  // verification, with the general message. A key that is no point fails earlier, with a message
  // of its own.
  const std::string small = base64::encode(trust_test::small_order_key());
  const struct {
    std::function<void(json::Value&)> edit;
    // The decoding messages give the character code and its offset from 0: `AAA!` has `!`, code
    // 33, at offset 3, and `*AAA` has `*`, code 42, at offset 0.
    std::string expected;
  } cases[] = {
      // Members the record skips or does not consult, and an explicit false flag.
      {[](json::Value& d) { anchor_at(d, 0).set("note", json::Value::string("x")); }, "<ok>"},
      {[](json::Value& d) { anchor_at(d, 1).set("independent", json::Value::boolean(false)); }, "<ok>"},
      {[](json::Value& d) { d.find("signature")->set("signer_key_id", json::Value::string("0000")); }, "<ok>"},
      {[](json::Value& d) { d.find("signature")->set("algorithm", json::Value::string("RSA")); }, "<ok>"},
      {[&](json::Value& d) { d.find("signature")->set("public_key", json::Value::string(" " + signer + "\n")); },
       "<ok>"},
      // Anything the record holds.
      {[](json::Value& d) { anchor_at(d, 1).set("independent", json::Value::boolean(true)); }, invalid},
      {[](json::Value& d) { anchor_at(d, 0).set("independent", json::Value::boolean(false)); }, invalid},
      {[](json::Value& d) { anchor_at(d, 2).set("status", json::Value::string("retired")); }, invalid},
      {[](json::Value& d) { anchor_at(d, 2).set("key_id", json::Value::string("x")); }, invalid},
      {[](json::Value& d) { d.find("policy")->find("accepted_roles")->as_array().pop_back(); }, invalid},
      // The signature record, in check order.
      {[](json::Value& d) {
         // Two faults at once, and the separator is the one reported, so it is compared before the
         // key is decoded. The trailing space shows that the comparison is exact; it also causes
         // the double space in the message.
         d.find("signature")->set("domain_separator", json::Value::string("varnel.trust_anchor_manifest.v1 "));
         d.find("signature")->set("public_key", json::Value::string("!"));
       },
       "manifest signature domain separator mismatch: varnel.trust_anchor_manifest.v1  (want "
       "varnel.trust_anchor_manifest.v1)"},
      {[](json::Value& d) { d.find("signature")->set("public_key", json::Value::string("AAA!")); },
       "decoding manifest signer public key: Invalid symbol 33, offset 3."},
      {[](json::Value& d) { d.find("signature")->set("signature", json::Value::string("*AAA")); },
       "decoding manifest signature: Invalid symbol 42, offset 0."},
      {[](json::Value& d) { d.find("signature")->set("public_key", json::Value::string(base64::encode("abc"))); },
       "manifest signer public key: ed25519 error: Invalid length when parsing byte slice."},
      {[](json::Value& d) {
         d.find("signature")->set("public_key", json::Value::string(base64::encode(trust_test::non_point_key())));
       },
       "manifest signer public key: ed25519 error: Malformed public key encoding."},
      {[](json::Value& d) { d.find("signature")->set("signature", json::Value::string(base64::encode("abc"))); },
       "manifest self-signature invalid: ed25519 error: Invalid length when parsing byte slice."},
      {[&](json::Value& d) { d.find("signature")->set("public_key", json::Value::string(small)); }, invalid},
  };
  // The index labels a failure because many cases share the same expected text.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(verify_edited(cases[i].edit), cases[i].expected) << i;

  // The signer need not be an anchor: the pin is what ties a manifest to its origin.
  auto foreign =
      trust_anchor_build::seal({trust_anchor_build::anchor(AnchorRole::Tovrin, pub(kTovrinKey), false)}, key_of(9));
  ASSERT_TRUE(foreign.has_value());
  // The key comes from the manifest's own signature record, so success shows that the body matches
  // that key, not whose key it is.
  EXPECT_TRUE(foreign->verify_self_signature().has_value());
}

TEST(TrustAnchorSet, SigningPreimageIsSchemaThenCanonicalBody) {
  const TrustAnchorSet m = built();
  json::Value body = *TrustAnchorSet::to_value(m);
  // A signature cannot cover itself, so its whole record leaves the signed body. That is why
  // `signer_key_id` could change above without making the signature invalid.
  body.erase("signature");
  // The schema text and the canonical JSON are joined with nothing between them. A change to
  // either part changes the signed bytes and invalidates existing manifests.
  EXPECT_EQ(*m.signing_preimage(), std::string(kManifestSchema) + *json::write_canonical(body));
  EXPECT_TRUE(json::write_compact(*TrustAnchorSet::to_value(m)).find("\"independent\":true") != std::string::npos);
}

TEST(TrustAnchorSet, Resolve) {
  // Not const, because the later steps edit the anchors in place and build on each other, so their
  // order matters. `resolve` still answers after these edits, which the signature does not cover.
  TrustAnchorSet m = built();
  const std::array witness_roles = {AnchorRole::Witness, AnchorRole::ReceiptService};
  const std::array attest_roles = {AnchorRole::Tovrin, AnchorRole::Sidecar};
  const std::array manifest_roles = {AnchorRole::Manifest};
  using R = AnchorResolution;

  EXPECT_EQ(m.resolve(pub_b64(kWitnessKey), witness_roles), (Resolution{R::AnchoredIndependent, AnchorRole::Witness}));
  // White space around the key is ignored. The plain `Anchored` code reflects the anchor's false
  // `independent` flag, in contrast to the witness above.
  EXPECT_EQ(m.resolve(" " + pub_b64(kTovrinKey) + "\n", attest_roles), (Resolution{R::Anchored, AnchorRole::Tovrin}));
  EXPECT_EQ(m.resolve(pub_b64(kManifestKey), manifest_roles), (Resolution{R::Anchored, AnchorRole::Manifest}));
  // A known key without a fitting role is kept apart from an unknown key, which gives
  // `NotAnchored`.
  EXPECT_EQ(m.resolve(pub_b64(kWitnessKey), attest_roles).code, R::RoleNotAccepted);
  EXPECT_EQ(m.resolve(pub_b64(key_of(9)), attest_roles).code, R::NotAnchored);
  // Text that does not decode, or decodes to the wrong length, counts as an unknown key instead of
  // raising an error.
  EXPECT_EQ(m.resolve("not base64", attest_roles).code, R::NotAnchored);
  EXPECT_EQ(m.resolve(base64::encode("short"), attest_roles).code, R::NotAnchored);

  // A key held first as tovrin, then as witness: each role list finds its own anchor.
  m.anchors.push_back(trust_anchor_build::anchor(AnchorRole::Witness, pub(kTovrinKey), true));
  // The new anchor is at index 3. The scan meets the same key at index 1 first, under a role this
  // list lacks, and has to go on.
  EXPECT_EQ(m.resolve(pub_b64(kTovrinKey), witness_roles), (Resolution{R::AnchoredIndependent, AnchorRole::Witness}));
  EXPECT_EQ(m.resolve(pub_b64(kTovrinKey), attest_roles), (Resolution{R::Anchored, AnchorRole::Tovrin}));

  // Only active anchors count; a malformed anchor key never matches and does not stop the scan.
  m.anchors[0].status = "revoked";
  // A revoked anchor is treated as absent: the role would fit, yet the answer is `NotAnchored`,
  // not `RoleNotAccepted`.
  EXPECT_EQ(m.resolve(pub_b64(kWitnessKey), witness_roles).code, R::NotAnchored);
  m.anchors[1].public_key = "%%%";
  // With index 1 unreadable, the tovrin key is found only at index 3, as a witness, so the key is
  // known but its role does not fit.
  EXPECT_EQ(m.resolve(pub_b64(kTovrinKey), attest_roles).code, R::RoleNotAccepted);
  // The manifest anchor at index 2 lies behind the malformed one and is still reached.
  EXPECT_EQ(m.resolve(pub_b64(kManifestKey), manifest_roles).code, R::Anchored);

  // An empty set anchors nothing, not even the key that signed it.
  m.anchors.clear();
  EXPECT_EQ(m.resolve(pub_b64(kManifestKey), manifest_roles).code, R::NotAnchored);
}

}  // namespace
}  // namespace varnel::trust_anchor
