// The signer registry, the key-collision guards, seed text, the two builders, sealing and the on-disk form.

#include "trust/trust_anchor_build.h"

#include <gtest/gtest.h>

#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "trust/trust_keys.h"

namespace varnel::trust_anchor_build {
namespace {

using trust_test::key_of;
using trust_test::pub;
using trust_test::pub_b64;
using Kind = ManifestBuildErrorKind;

// The keys come from fixed numbers, so each run builds the same anchors and signatures. The
// collision tests need them to differ, hence the separate ranges: 1 to 3 for the box, 10 to 13 for
// registry entries, 20 to 22 for hosted keys and 30 for the charter.
const crypto::SigningKey kManifestKey = key_of(1);
const crypto::SigningKey kTovrinKey = key_of(2);
const crypto::SigningKey kWitnessKey = key_of(3);

// "<ok>", or the refusal's code before its message.
template <class T>
std::string coded_message_of(const Built<T>& r) {
  // Putting the code in front lets one string comparison check both parts, so a refusal with the
  // right words under the wrong code still fails.
  return r ? std::string("<ok>") : std::string(r.error().code()) + ": " + r.error().message;
}

// A registry entry object as JSON text.
std::string entry(const std::string& public_key, const std::string& status = "active") {
  // The key is pasted in unescaped, which works because base64 has no character that JSON must
  // escape. The key_id and not_after are placeholders: the reader wants non-empty strings there,
  // and "never" shows that not_after need not be a date.
  return R"({"key_id":"k","public_key":")" + public_key + R"(","status":")" + status + R"(","not_after":"never"})";
}
// The first two arguments are entries already joined by commas, and "" gives an empty array. The
// extra text lands just before the closing brace, so it must bring its own leading comma, as in
// ,"notes":1.
std::string registry_json(const std::string& model, const std::string& catalog, const std::string& extra = "") {
  return R"({"model_signer":[)" + model + R"(],"catalog_signer":[)" + catalog + "]" + extra + "}";
}

TEST(SignerRegistry, ReadsActiveEntriesAsAnchors) {
  // Each role gets one active and one inactive entry, in opposite orders, so the result can't come
  // from position alone. The underscore member is let through, whereas Refusals shows that a plain
  // unknown member such as notes is an error.
  auto r = SignerRegistry::from_json(
      registry_json(entry(pub_b64(key_of(10))) + "," + entry(pub_b64(key_of(11)), "revoked"),
                    entry(pub_b64(key_of(12)), "retired") + "," + entry(pub_b64(key_of(13))), R"(,"_comment":"x")"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The revoked entry is kept in the registry that was read; leaving out inactive ones is the work
  // of active_anchors.
  EXPECT_EQ(r->model_signer.size(), 2u);
  const std::vector<TrustAnchor> anchors = r->active_anchors();
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0], anchor(AnchorRole::ModelSigner, pub(key_of(10)), false));
  EXPECT_EQ(anchors[1], anchor(AnchorRole::CatalogSigner, pub(key_of(13)), false));
  EXPECT_EQ(anchors[0].key_id, key_id_of(pub(key_of(10))));  // the entry's own "k" is dropped
  // Both roles must be present but either may be empty, so a registry without keys is valid and
  // gives no anchors.
  EXPECT_TRUE(SignerRegistry::from_json(registry_json("", ""))->active_anchors().empty());
}

TEST(SignerRegistry, Refusals) {
  const std::string good = pub_b64(key_of(10));
  const std::string p = "registry_invalid: ";
  // Opens with the quote that closes the member name, so expected texts are built as path, opening
  // quote, name and then this tail.
  const std::string banned = "': the signer registry is PUBLIC keys only, never a seed";
  // The "_seed_note" case lacks both roles and yet reports the banned name, which shows that the
  // walk runs before the role checks. Names are matched without regard to case, and that goes
  // beyond ASCII: U+212A, the Kelvin sign, folds to 'k'. A 32-byte key takes 44 base64 characters,
  // so the added space is reported at offset 44. The small-order key sits in a revoked entry, so
  // the key checks cover inactive entries too.
  const struct {
    std::string json;
    std::string expected;
  } cases[] = {
      {"{", p + "signer registry is not valid JSON: EOF while parsing an object at line 1 column 1"},
      {"[]", p + "signer registry root must be a JSON object"},
      // The banned-member walk comes first, and reaches underscore members and arrays.
      {registry_json("", "", R"(,"_x":[{"a":{"Private_Key":1}}])"),
       p + "registry._x[0].a carries a forbidden member 'Private_Key" + banned},
      {R"({"_seed_note":1})", p + "registry carries a forbidden member '_seed_note" + banned},
      {registry_json("", R"({"Seed_Hex":"00"})"),
       p + "registry.catalog_signer[0] carries a forbidden member 'Seed_Hex" + banned},
      {registry_json("", "", ",\"private_\u212Aey\":1"),
       p + "registry carries a forbidden member 'private_\u212Aey" + banned},
      {R"({"model_signer":[],"notes":1})", p + "signer registry missing required role 'catalog_signer'"},
      {registry_json("", "", R"(,"notes":1)"), p + "signer registry has an unknown role 'notes'"},
      {registry_json("", "", R"(,"":1)"), p + "signer registry has an unknown role ''"},
      {R"({"model_signer":{},"catalog_signer":[]})", p + "signer registry role 'model_signer' must be an array"},
      {registry_json("1", ""), p + "model_signer[0] must be an object"},
      {registry_json(R"({"key_id":"k","status":"active","not_after":"x"})", ""),
       p + "model_signer[0] missing required key 'public_key'"},
      {registry_json(R"({"key_id":7,"public_key":"x","status":"active","not_after":""})", ""),
       p + "model_signer[0].key_id must be a non-empty string"},
      {registry_json(R"({"key_id":"k","public_key":"x","status":"active","not_after":""})", ""),
       p + "model_signer[0].not_after must be a non-empty string"},
      {registry_json(entry(good), entry(good, "Active")),
       p + "catalog_signer[0].status 'Active' must be one of [\"active\", \"revoked\", \"retired\"]"},
      {registry_json(entry(good + " "), ""),
       p + "model_signer[0].public_key is not valid base64: Invalid symbol 32, offset 44."},
      {registry_json(entry(base64::encode(std::string(33, 'a'))), ""),
       p + "model_signer[0].public_key must decode to a 32-byte Ed25519 public key, got 33"},
      // Keys that must never become anchors.
      {registry_json(entry(base64::encode(trust_test::non_point_key())), ""),
       p + "model_signer[0].public_key does not decode to an Ed25519 curve point"},
      {registry_json("", entry(good) + "," + entry(base64::encode(trust_test::small_order_key()), "revoked")),
       p + "catalog_signer[1].public_key is a small-order Ed25519 point, under which forged signatures verify"},
  };
  for (const auto& c : cases) EXPECT_EQ(coded_message_of(SignerRegistry::from_json(c.json)), c.expected) << c.json;
}

TEST(KeyCollisionGuards, HostedEvidenceKeys) {
  // Raw 32-byte public keys, not base64: the guards compare bytes, while the registry text below
  // carries the encoded form.
  const std::string w = pub(kWitnessKey), t = pub(kTovrinKey), m = pub(kManifestKey);
  // Key 10 is revoked and key 11 active, so the same registry serves for both a key that is free
  // to use and one that collides.
  const SignerRegistry registry =
      *SignerRegistry::from_json(registry_json(entry(pub_b64(key_of(10)), "revoked"), entry(pub_b64(key_of(11)))));
  const std::string tail = "(dedicated hosted-evidence signer; decision 8 / 14)";
  // The hosted keys are given by position: binding_signer, capability_issuer, mint_issuer. Each
  // may be absent, and an absent one collides with nothing. Those present are compared with the
  // box's own keys, the active registry keys and each other, as the two uses of key 20 show.
  const struct {
    HostedKeys hosted;
    std::string expected;
  } cases[] = {
      {{std::nullopt, std::nullopt, t},
       "hosted_evidence_key_collision: mint_issuer public key must differ from the tovrin public key " + tail},
      {{m, std::nullopt, std::nullopt},
       "hosted_evidence_key_collision: binding_signer public key must differ from the manifest public key " + tail},
      {{std::nullopt, pub(key_of(11)), std::nullopt},
       "hosted_evidence_key_collision: capability_issuer public key must differ from the catalog_signer public key "
       "\\\n" +
           std::string(29, ' ') + tail},
      {{pub(key_of(20)), std::nullopt, pub(key_of(20))},
       "hosted_evidence_key_collision: binding_signer and mint_issuer public keys must differ (dedicated hosted "
       "signers; decisions 8 / 14, ADR-0072)"},
      {{pub(key_of(10)), pub(key_of(21)), pub(key_of(22))}, "<ok>"},  // a revoked registry key is free
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coded_message_of(refuse_hosted_evidence_key_collision(w, t, m, &registry, c.hosted)), c.expected);
  }
}

TEST(KeyCollisionGuards, CharterReleaseKey) {
  const std::string w = pub(kWitnessKey), t = pub(kTovrinKey), m = pub(kManifestKey);
  const SignerRegistry registry =
      *SignerRegistry::from_json(registry_json(entry(pub_b64(key_of(10)), "revoked"), entry(pub_b64(key_of(11)))));
  // Only the binding signer is set, so the case with key 20 can collide with nothing but that
  // role.
  const HostedKeys hosted{pub(key_of(20)), std::nullopt, std::nullopt};
  // Begins with " public key" because it follows directly after a role name. The manifest case
  // puts a remark of its own in between, and the catalog_signer case has a different reason and
  // doesn't use this one.
  const std::string reason =
      " public key; the charter-release anchor exists so a charter signed OFF the box can be distinguished from one "
      "minted on it (QTK-759 oracle P0.3)";
  // No charter key is a valid choice and passes. A key of 31 bytes is reported as malformed, not
  // as a collision, and the revoked registry key is as free here as it is for hosted keys.
  const struct {
    std::optional<std::string> charter;
    std::string expected;
  } cases[] = {
      {std::nullopt, "<ok>"},
      {pub(key_of(10)), "<ok>"},
      {std::string(31, 'a'), "pubkey_malformed: charter_release public key must be exactly 32 bytes"},
      {w, "charter_release_key_collision: charter_release public key must differ from the witness" + reason},
      {m,
       "charter_release_key_collision: charter_release public key must differ from the manifest (this box's own "
       "artifact-signing key)" +
           reason},
      {pub(key_of(20)),
       "charter_release_key_collision: charter_release public key must differ from the binding_signer" + reason},
      {pub(key_of(11)),
       "charter_release_key_collision: charter_release public key must differ from the catalog_signer public key (a "
       "key published under two roles resolves under either)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coded_message_of(refuse_charter_release_key_collision(w, t, m, &registry, hosted, c.charter)),
              c.expected);
  }
}

TEST(SeedText, HexOrBase64Of32Bytes) {
  // Thirty-two bytes of 7, which must give the same key as key_of(7); the loop compares public
  // keys to prove it.
  const std::string seed(32, '\x07');
  const std::string hex_text = hex::encode(seed);
  std::string upper = hex_text;
  // The cast to unsigned char comes first because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Covers both letter cases of hexadecimal, and white space around either encoding, as a text
  // file with a final line end would hold it.
  for (const std::string& text : {hex_text + "\n", upper, " " + base64::encode(seed) + "\t"}) {
    auto key = signing_key_from_seed_text(text);
    ASSERT_TRUE(key.has_value()) << text;
    EXPECT_EQ(key->public_key(), key_of(7).public_key()) << text;
  }
  // Two digits short of a 32-byte seed, and 62 is no multiple of four, so it isn't padded base64
  // either. The full comparison also pins that the refusal does not repeat the text, which is
  // nearly a whole seed.
  const std::string secretish = hex_text.substr(0, 62);
  EXPECT_EQ(coded_message_of(signing_key_from_seed_text(secretish)),
            "pubkey_malformed: seed is neither valid 32-byte hex nor base64");
  // 48 bytes encode to 64 characters, the same length as a hexadecimal seed. They spell "eHh4"
  // over and over, which is not hexadecimal, so the text is decoded as base64 and fails on its
  // size.
  EXPECT_EQ(coded_message_of(signing_key_from_seed_text(base64::encode(std::string(48, 'x')))),
            "pubkey_malformed: seed must decode to 32 bytes, got 48");
  // Hexadecimal of another length is judged as base64: 16 digits decode to 12 bytes.
  EXPECT_EQ(coded_message_of(signing_key_from_seed_text(hex_text.substr(0, 16))),
            "pubkey_malformed: seed must decode to 32 bytes, got 12");
}

TEST(Builders, PublicKeyRoadRefusals) {
  const std::string w = pub(kWitnessKey), t = pub(kTovrinKey);
  // Holds the manifest key fixed and leaves out the registry and the charter key, so the refusals
  // below can only come from the witness, the tovrin and the hosted keys.
  auto build = [&](std::string_view witness, std::string_view tovrin, const HostedKeys& hosted = {}) {
    return coded_message_of(build_from_pubkeys(witness, tovrin, kManifestKey, std::nullopt, hosted, std::nullopt));
  };
  // Both keys have the wrong length and the witness is the one named, so the order of the checks
  // is part of what is tested.
  EXPECT_EQ(build(w + "x", "short"), "pubkey_malformed: witness public key must be exactly 32 bytes");
  EXPECT_EQ(build(w, "short"), "pubkey_malformed: tovrin public key must be exactly 32 bytes");
  EXPECT_EQ(build(w, w), "witness_equals_tovrin: witness and tovrin public keys must differ");
  // The mint issuer repeats the witness here too, but the short capability issuer is what gets
  // reported: lengths are checked before collisions. The next call drops the short key and the
  // collision shows.
  EXPECT_EQ(build(w, t, {std::nullopt, std::string(31, 'a'), w}),
            "pubkey_malformed: capability_issuer public key must be exactly 32 bytes");
  EXPECT_EQ(build(w, t, {std::nullopt, std::nullopt, w}),
            "hosted_evidence_key_collision: mint_issuer public key must differ from the witness public key (dedicated "
            "hosted-evidence signer; decision 8 / 14)");
}

// The tovrin key is passed in both the second and third places, tovrin and witness. The flag asks
// for an independent witness, and the refusal is the same one the public-key road gives.
TEST(Builders, SeedRoadRefusesOneKeyAsWitnessAndTovrin) {
  // Otherwise the attestation key would witness its own receipts.
  EXPECT_EQ(
      coded_message_of(build_from_seeds(kManifestKey, kTovrinKey, kTovrinKey, true, std::nullopt, {}, std::nullopt)),
      "witness_equals_tovrin: witness and tovrin public keys must differ");
}

TEST(Builders, AnchorsInFixedOrder) {
  const auto registry = SignerRegistry::from_json(
      registry_json(entry(pub_b64(key_of(10))), entry(pub_b64(key_of(11))) + "," + entry(pub_b64(key_of(12)))));
  // Three different keys in the order binding, capability, mint; the expected anchors below keep
  // that order.
  const HostedKeys hosted{pub(key_of(20)), pub(key_of(21)), pub(key_of(22))};
  const std::string charter = pub(key_of(30));

  auto full = build_from_pubkeys(pub(kWitnessKey), pub(kTovrinKey), kManifestKey, *registry, hosted, charter);
  ASSERT_TRUE(full.has_value()) << full.error().message;
  // The box's three keys come first, then the registry's active keys by role, then the hosted
  // keys, and last the charter key. The charter key is published under the Manifest role, so a
  // full set holds two Manifest anchors, at positions 2 and 9, and the role alone does not tell
  // them apart.
  const std::vector<std::pair<AnchorRole, std::string>> expected = {
      {AnchorRole::Witness, pub(kWitnessKey)},      {AnchorRole::Tovrin, pub(kTovrinKey)},
      {AnchorRole::Manifest, pub(kManifestKey)},    {AnchorRole::ModelSigner, pub(key_of(10))},
      {AnchorRole::CatalogSigner, pub(key_of(11))}, {AnchorRole::CatalogSigner, pub(key_of(12))},
      {AnchorRole::BindingSigner, pub(key_of(20))}, {AnchorRole::CapabilityIssuer, pub(key_of(21))},
      {AnchorRole::MintIssuer, pub(key_of(22))},    {AnchorRole::Manifest, charter}};
  ASSERT_EQ(full->anchors.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Only position 0, the witness, is expected to be independent; the public-key road sets that
    // flag without being asked.
    EXPECT_EQ(full->anchors[i], anchor(expected[i].first, expected[i].second, i == 0)) << i;
  }
  // Ten roles and ten anchors are unrelated counts: the anchors here cover only eight different
  // roles. The policy lists the roles it accepts whether or not an anchor uses them, as the byte
  // form of a three-anchor manifest shows further down.
  EXPECT_EQ(full->policy.accepted_roles.size(), 10u);
  EXPECT_EQ(full->signature.signer_key_id, key_id_of(pub(kManifestKey)));
  EXPECT_TRUE(full->verify_self_signature().has_value());

  // The seed road gives the same anchors; its witness is independent only on request.
  auto seeds = build_from_seeds(kManifestKey, kTovrinKey, kWitnessKey, true, *registry, hosted, charter);
  EXPECT_EQ(seeds->anchors, full->anchors);
  // With no registry, hosted or charter key, just the three box anchors remain. Passing false
  // clears the witness flag and refuses nothing.
  auto bare = build_from_seeds(kManifestKey, kTovrinKey, kWitnessKey, false, std::nullopt, {}, std::nullopt);
  ASSERT_EQ(bare->anchors.size(), 3u);
  EXPECT_FALSE(bare->anchors[0].independent);
}

TEST(Seal, RechecksWithTheReaderRules) {
  TrustAnchor odd = anchor(AnchorRole::Tovrin, pub(kTovrinKey), false);
  // Changed after the anchor was made, and by letter case alone, to show that seal checks the
  // anchors it is handed and doesn't rely on how they were built.
  odd.algorithm = "ed25519";
  EXPECT_EQ(coded_message_of(seal({odd}, kManifestKey)),
            "manifest_policy_invalid: anchor " + odd.key_id + " algorithm ed25519 is not the v1-pinned Ed25519");
  // An empty set can be sealed: there is no minimum number of anchors at this step.
  auto sealed = seal({}, kManifestKey);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(sealed->anchors.empty());
}

TEST(StableManifestBytes, TwoSpaceByteOrderedForm) {
  const TrustAnchorSet m =
      *build_from_pubkeys(pub(kWitnessKey), pub(kTovrinKey), kManifestKey, std::nullopt, {}, std::nullopt);
  // Spells out one anchor with its members in byte order. The independent line is written only
  // when true; for a false flag it is left out, and reading the bytes back still gives an equal
  // manifest.
  auto anchor_text = [](const TrustAnchor& a, bool independent) {
    return std::string("    {\n      \"algorithm\": \"Ed25519\",\n") +
           (independent ? "      \"independent\": true,\n" : "") + "      \"key_id\": \"" + a.key_id +
           "\",\n      \"public_key\": \"" + a.public_key + "\",\n      \"role\": \"" +
           std::string(trust_anchor::json_name(a.role)) + "\",\n      \"status\": \"active\"\n    }";
  };
  // The separator goes before each role but the first, because JSON allows no trailing comma.
  // Roles stay in kAllRoles order: the writer sorts object members, not arrays.
  std::string roles;
  for (AnchorRole r : trust_anchor::kAllRoles) {
    roles += std::string(roles.empty() ? "" : ",\n") + "      \"" + std::string(trust_anchor::json_name(r)) + "\"";
  }
  // Written out by hand instead of through the JSON writer, so a change in indentation, member
  // order or the final line end shows up here. The key and signature texts are taken from the
  // manifest, as they depend on the keys.
  const std::string expected =
      "{\n  \"anchors\": [\n" + anchor_text(m.anchors[0], true) + ",\n" + anchor_text(m.anchors[1], false) + ",\n" +
      anchor_text(m.anchors[2], false) +
      "\n  ],\n  \"policy\": {\n    \"accepted_algorithms\": [\n      \"Ed25519\"\n    ],\n    \"accepted_roles\": "
      "[\n" +
      roles +
      "\n    ]\n  },\n  \"schema\": \"varnel.trust_anchor_manifest.v1\",\n  \"signature\": {\n    \"algorithm\": "
      "\"Ed25519\",\n    \"domain_separator\": \"varnel.trust_anchor_manifest.v1\",\n    \"public_key\": \"" +
      m.signature.public_key + "\",\n    \"signature\": \"" + m.signature.signature + "\",\n    \"signer_key_id\": \"" +
      m.signature.signer_key_id + "\"\n  }\n}\n";
  auto bytes = stable_manifest_bytes(m);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, expected);

  // Byte-stable: the same keys build the same bytes, which read back to the same verified manifest.
  const TrustAnchorSet again =
      *build_from_pubkeys(pub(kWitnessKey), pub(kTovrinKey), kManifestKey, std::nullopt, {}, std::nullopt);
  // This can hold because Ed25519 signatures are deterministic: the same key and message give the
  // same signature, with no random part.
  EXPECT_EQ(*stable_manifest_bytes(again), *bytes);
  auto read = TrustAnchorSet::from_json(*bytes);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, m);
  EXPECT_TRUE(read->verify_self_signature().has_value());
}

TEST(StableManifestBytes, GuardRefusesNumbersAndNonAscii) {
  // The JSON escapes are decoded by the parser first, so the guard sees the character é itself and
  // not its escape. The parse result is dereferenced unchecked, so the text must be valid JSON.
  auto guard = [](std::string_view text) { return coded_message_of(sort_and_guard(*json::parse(text))); };
  // Members sorted by their bytes at every level ("B" before "a"), array order kept.
  EXPECT_EQ(json::write_compact(*sort_and_guard(*json::parse(R"({"b":["y",null,true],"a":{"z":"1","B":"2"}})"))),
            R"({"a":{"B":"2","z":"1"},"b":["y",null,true]})");
  // The number sits inside an array, so the guard has to go down into elements as well as members.
  EXPECT_EQ(guard(R"({"a":[1]})"),
            "manifest_policy_invalid: trust-anchor manifest carries a JSON number; the on-disk writer is "
            "ASCII-strings-only for pin byte-stability");
  EXPECT_EQ(guard(R"({"a":"caf\u00e9\n"})"),
            "manifest_policy_invalid: trust-anchor manifest string is non-ASCII (ensure_ascii byte-fork risk): "
            "\"café\\n\"");
  // Members are guarded in sorted order: the non-ASCII name "é" sorts after "b".
  EXPECT_EQ(guard(R"({"\u00e9":"x","b":1})"),
            "manifest_policy_invalid: trust-anchor manifest carries a JSON number; the on-disk writer is "
            "ASCII-strings-only for pin byte-stability");
  // The same name as in the case before, now without the number that was reported first, so the
  // refusal of the name itself can be seen.
  EXPECT_EQ(guard(R"({"\u00e9":"x"})"),
            "manifest_policy_invalid: trust-anchor manifest object key is non-ASCII: \"é\"");

  TrustAnchorSet m = *build_from_seeds(kManifestKey, kTovrinKey, kWitnessKey, false, std::nullopt, {}, std::nullopt);
  // Changed after sealing, so the signature no longer fits the content, yet the answer is the
  // guard's refusal of the text. Whoever edits a built manifest has to seal it again to get a
  // matching signature.
  m.anchors[1].status = "aktív";
  EXPECT_EQ(coded_message_of(stable_manifest_bytes(m)),
            "manifest_policy_invalid: trust-anchor manifest string is non-ASCII (ensure_ascii byte-fork risk): "
            "\"aktív\"");
}

TEST(ManifestBuildError, KindsAreRefusalCodes) {
  // Pairs each kind with its exact code text, the enumerator's words in lower case joined by
  // underscores. The other tests here see a code only when they provoke that refusal;
  // self_signature_invalid appears in this table alone.
  const std::pair<Kind, std::string_view> kinds[] = {
      {Kind::PubkeyMalformed, "pubkey_malformed"},
      {Kind::WitnessEqualsTovrin, "witness_equals_tovrin"},
      {Kind::HostedEvidenceKeyCollision, "hosted_evidence_key_collision"},
      {Kind::RegistryInvalid, "registry_invalid"},
      {Kind::ManifestPolicyInvalid, "manifest_policy_invalid"},
      {Kind::SelfSignatureInvalid, "self_signature_invalid"},
      {Kind::CharterReleaseKeyCollision, "charter_release_key_collision"},
  };
  for (const auto& [kind, text] : kinds) EXPECT_EQ(code(kind), text);
}

}  // namespace
}  // namespace varnel::trust_anchor_build
