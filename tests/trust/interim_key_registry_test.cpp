// Interim key registries: signed in the test, verified against pinned signer keys, and every way one fails.

#include "trust/interim_key_registry.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/v1.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"
#include "trust/trust_keys.h"

namespace varnel::interim_key_registry {
namespace {

using test_support::message_of;
using trust_test::key_of;
using trust_test::pub;
using trust_test::pub_b64;

// Defined before the pin because kSignerPin reads it while initialising, and objects in one file
// are initialised in the order they are defined. Key 40 signs, 41 and 42 are the entries' keys,
// and 43 and 99 are used where a case needs a key the registry or the pins don't hold.
const crypto::SigningKey kSigner = key_of(40);
const std::array<std::uint8_t, 32> kSignerPin = kSigner.public_key();

// The key id is computed from the same key bytes that go into public_key, so an untouched entry
// meets the rule tying the two together; a case that replaces only one of them breaks it. The
// entry window of 1000 to 9000 lies outside the registry's own 100 to 200, and the document still
// verifies, so the two windows are judged separately.
json::Value entry_value(const crypto::SigningKey& k, std::string_view enclave, bool scoped = true) {
  json::Value e = json::Value::object();
  e.set("signing_key_id", json::Value::string(v1::key_id_from_bytes(pub(k))));
  e.set("enclave_id", json::Value::string(std::string(enclave)));
  e.set("public_key", json::Value::string(pub_b64(k)));
  e.set("not_before_ns", json::Value::string("1000"));
  e.set("not_after_ns", json::Value::string("9000"));
  // The three scope members go in together because a partial scope is refused: StructureRules
  // erases environment alone and expects an error, while erasing all three is accepted.
  if (scoped) {
    e.set("tenant_id", json::Value::string("t1"));
    e.set("deployment_id", json::Value::string("d1"));
    e.set("environment", json::Value::string("prod"));
  }
  // An active entry must carry no revoked_at_ns, so none is set here; the tombstone cases add both
  // the status and the time.
  e.set("status", json::Value::string("active"));
  return e;
}

// An unsigned registry body: window [100, 200], minted at 50, two entries.
json::Value body() {
  // The numbers leave room on both sides for edge cases: minted 50 <= start 100 < end 200. Moving
  // the start to 49 puts it before minting and is refused, 50 is still accepted, and moving the
  // end down to 100 makes the window empty.
  json::Value d = json::Value::object();
  d.set("schema", json::Value::string(std::string(kRegistrySchema)));
  d.set("artifact_type", json::Value::string("interim_key_registry"));
  d.set("version", json::Value::integer(3));
  d.set("minted_at_ns", json::Value::string("50"));
  d.set("not_before_ns", json::Value::string("100"));
  d.set("not_after_ns", json::Value::string("200"));
  // Positions matter to the tests: edits through entries[0] hit key 41 and enclave-a, and the
  // resolution test looks up entries[1], key 42.
  d.set("entries", json::Value::array({entry_value(key_of(41), "enclave-a"), entry_value(key_of(42), "enclave-b")}));
  return d;
}

// `d` with a signature object made by `signer` over its current members.
json::Value signed_by(json::Value d, const crypto::SigningKey& signer = kSigner) {
  // Dropping an old signature first lets a case edit a signed document and pass it through here
  // again, with the new signature made over the edited members alone.
  d.erase("signature");
  // The preimage is dereferenced unchecked, so the document must be one that can be canonicalised.
  // That is why the cases with the number 1e400 add it after signing and never sign again.
  const crypto::Signature s = signer.sign(*signing_preimage(d));
  json::Value sig = json::Value::object();
  sig.set("algorithm", json::Value::string("Ed25519"));
  sig.set("domain_separator", json::Value::string(std::string(kRegistrySchema)));
  sig.set("public_key", json::Value::string(pub_b64(signer)));
  sig.set("signature", json::Value::string(base64::encode(s.data(), s.size())));
  d.set("signature", std::move(sig));
  return d;
}

// Compact text and a single pin are enough for most cases; the tests that need another pin set or
// other spacing call verify_interim_key_registry themselves. The span covers the one constant
// array in place.
std::expected<VerifiedInterimKeyRegistry, std::string> verify(const json::Value& d) {
  return verify_interim_key_registry(json::write_compact(d), std::span(&kSignerPin, 1));
}

// The signer is the second of two pins, so the test fails if only the first pin is tried. The
// document is sent in its pretty form although the signature was made over the preimage, which
// shows that layout plays no part in the verdict.
TEST(InterimKeyRegistry, VerifiesAgainstItsPinnedSigner) {
  const json::Value d = signed_by(body());
  const std::array<std::uint8_t, 32> other = key_of(99).public_key();
  const std::array pins = {other, kSignerPin};
  auto v = verify_interim_key_registry(json::write_pretty(d), pins);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ(v->registry.version, 3u);
  EXPECT_EQ(v->registry.entries.size(), 2u);
  EXPECT_EQ(v->registry.entries[1].enclave_id, "enclave-b");
  EXPECT_EQ(v->signer_key_id, v1::key_id_from_bytes(pub(kSigner)));
  // The digest is taken over the canonical form of the whole signed document, signature object
  // included, not over the bytes received or over the signing preimage.
  EXPECT_EQ(v->registry_sha256, crypto::sha256_hex(*json::write_canonical(d)));

  // Member order and white space change neither the verdict nor the digest; the signature text does.
  json::Value reordered = d;
  // Only the top-level members are reversed. The canonical form puts them back in one order, so
  // both the signature and the digest still match.
  std::ranges::reverse(reordered.as_object());
  EXPECT_EQ(verify(reordered)->registry_sha256, v->registry_sha256);
  json::Value spaced = d;
  // The first lookup finds the signature object and the second the text member of the same name
  // inside it. The reference points into the copy, so the assignment below changes that copy and
  // leaves d as it was.
  json::Value& sig = *spaced.find("signature")->find("signature");
  // White space around the base64 is tolerated when decoding, so the signature still verifies. The
  // string itself is part of the canonical document, though, so the digest differs: one signature
  // can appear under more than one registry_sha256.
  sig = json::Value::string(" " + sig.as_string() + "\n");
  auto respaced = verify(spaced);
  ASSERT_TRUE(respaced.has_value()) << respaced.error();
  EXPECT_NE(respaced->registry_sha256, v->registry_sha256);
}

TEST(InterimKeyRegistry, EveryVerificationStepFails) {
  const std::string pinned_b64 = pub_b64(kSigner);
  // The lambda returned here outlives this call inside a std::function, so it owns its name as a
  // std::string and its value as a copy. Capturing the string_view itself would tie the case to
  // the caller's storage.
  auto sig_set = [](std::string_view name, json::Value v) {
    return [name = std::string(name), v](json::Value& d) { d.find("signature")->set(name, v); };
  };
  // Edits act on a document already signed, so changing a signed member ends in a verification
  // failure unless the edit signs again. Messages are compared whole: "AAA*" gives symbol 42, the
  // code of '*', at offset 3. The number 1e400 shows what is covered: at the top level it stops
  // the preimage, while inside the signature object it gets past the signature check and stops
  // only the canonicalising of the signed whole.
  const struct {
    std::function<void(json::Value&)> edit;  // applied to a signed registry
    std::string expected;
  } cases[] = {
      {[](json::Value& d) { d = json::Value::array(); },
       "unexpected interim-key-registry schema: \"\" (want varnel.interim_key_registry.v1)"},
      {[](json::Value& d) { d.set("schema", json::Value::integer(1)); },
       "unexpected interim-key-registry schema: \"\" (want varnel.interim_key_registry.v1)"},
      {[](json::Value& d) { d.set("schema", json::Value::string("varnel.interim_key_registry.v2")); },
       "unexpected interim-key-registry schema: \"varnel.interim_key_registry.v2\" (want "
       "varnel.interim_key_registry.v1)"},
      {[](json::Value& d) { d.erase("signature"); },
       "interim key registry carries no signature: unsigned registries are rejected (fail-closed)"},
      {[](json::Value& d) { d.set("signature", json::Value::string("sig")); },
       "interim key registry carries no signature: unsigned registries are rejected (fail-closed)"},
      {[](json::Value& d) { d.find("signature")->erase("algorithm"); },
       "interim-key-registry signature missing string field \"algorithm\""},
      {sig_set("algorithm", json::Value::string("ed25519")),
       "interim-key-registry signature algorithm ed25519 is not the v1-pinned Ed25519"},
      {sig_set("domain_separator", json::Value::integer(1)),
       "interim-key-registry signature missing string field \"domain_separator\""},
      {sig_set("domain_separator", json::Value::string("varnel.trust_anchor_manifest.v1")),
       "interim-key-registry signature domain separator mismatch: varnel.trust_anchor_manifest.v1 (want "
       "varnel.interim_key_registry.v1)"},
      {[](json::Value& d) { d.find("signature")->erase("public_key"); },
       "interim-key-registry signature missing string field \"public_key\""},
      {[](json::Value& d) { d.find("signature")->erase("signature"); },
       "interim-key-registry signature missing string field \"signature\""},
      {sig_set("public_key", json::Value::string("AAA*")),
       "decoding interim-key-registry signer public key: Invalid symbol 42, offset 3."},
      {sig_set("public_key", json::Value::string(base64::encode("abc"))),
       "interim-key-registry signer public key is not 32 bytes"},
      // A valid key that is not pinned is refused before its signature text is decoded.
      {[](json::Value& d) {
         // Both members are bad in different ways, so the message tells which check ran first: had
         // decoding come first, the '%' would have been reported.
         d.find("signature")->set("public_key", json::Value::string(pub_b64(key_of(99))));
         d.find("signature")->set("signature", json::Value::string("%"));
       },
       "interim-key-registry signer key is not in the pinned signer set; rejecting (fail-closed)"},
      {sig_set("signature", json::Value::string("%")),
       "decoding interim-key-registry signature: Invalid symbol 37, offset 0."},
      {sig_set("signature", json::Value::string(base64::encode("abc"))),
       "interim-key-registry signature invalid: ed25519 error: Invalid length when parsing byte slice."},
      {[](json::Value& d) { d.set("version", json::Value::integer(4)); },
       "interim-key-registry signature invalid: signature verification failed"},
      {[](json::Value& d) { d.set("note", json::Value::string("undeclared, but signed")); },
       "interim-key-registry signature invalid: signature verification failed"},
      {[](json::Value& d) { d.find("entries")->as_array()[0].set("extra", json::Value::boolean(true)); },
       "interim-key-registry signature invalid: signature verification failed"},
      {[](json::Value& d) { d.set("huge", json::Value::number("1e400")); },
       "canonicalizing interim key registry: serialization error: NaN and +/-Infinity are not permitted in JSON"},
      // Correctly signed documents that fail after the signature.
      {[](json::Value& d) {
         d.erase("minted_at_ns");
         // Signing again makes the signature match the shortened document, so the refusal comes
         // from reading the fields and not from the signature check.
         d = signed_by(d);
       },
       "interim key registry malformed: missing field `minted_at_ns`"},
      {[](json::Value& d) {
         d.set("version", json::Value::string("1"));
         d = signed_by(d);
       },
       "interim key registry malformed: invalid type: string \"1\", expected u64"},
      {[](json::Value& d) {
         // Zero reads well as a u64, unlike the string in the case before, so this reaches the
         // rule on the version's range.
         d.set("version", json::Value::integer(0));
         d = signed_by(d);
       },
       "interim key registry version must be >= 1"},
      {[](json::Value& d) { d.find("signature")->set("pad", json::Value::number("1e400")); },
       "canonicalizing signed interim key registry: serialization error: NaN and +/-Infinity are not permitted in "
       "JSON"},
  };
  // Each turn starts from a newly signed document, so no edit carries over to the next. The index
  // is printed on failure because the edit itself has no printable form.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    json::Value d = signed_by(body());
    cases[i].edit(d);
    EXPECT_EQ(message_of(verify(d)), cases[i].expected) << i;
  }

  // Before anything else: the pinned set, then JSON.
  EXPECT_EQ(message_of(verify_interim_key_registry("not json", {})),
            "no pinned interim-key-registry signer keys: rejecting (fail-closed)");
  EXPECT_EQ(message_of(verify_interim_key_registry("{", std::span(&kSignerPin, 1))),
            "parsing interim key registry: EOF while parsing an object at line 1 column 1");

  // A pinned key that is no curve point.
  std::array<std::uint8_t, 32> bad_pin;
  const std::string bad = trust_test::non_point_key();
  // The copy has no bound of its own: the helper's key must be exactly 32 bytes to fill the
  // uninitialised array without running past it.
  std::ranges::copy(bad, reinterpret_cast<char*>(bad_pin.data()));
  json::Value d = signed_by(body());
  // The document has to name the same bytes as the pin, or it would be refused as unpinned before
  // the key is parsed as a point. The signature left by kSigner doesn't matter, since the key is
  // refused first.
  d.find("signature")->set("public_key", json::Value::string(base64::encode(bad)));
  EXPECT_EQ(message_of(verify_interim_key_registry(json::write_compact(d), std::span(&bad_pin, 1))),
            "interim-key-registry signer key: ed25519 error: Malformed public key encoding.");
}

// Here the edit comes before signing, the reverse of the previous test, so the signature matches
// the edited body and each refusal comes from the registry's own rules.
TEST(InterimKeyRegistry, StructureRules) {
  // Wraps an edit of one entry as an edit of the document, so that entry cases and top-level cases
  // share one table. The inner lambda is held by copy because the table outlives the call.
  auto entry = [](auto&& edit) { return [edit](json::Value& d) { edit(d.find("entries")->as_array()[0]); }; };
  auto set = [](std::string name, std::string value) {
    return [name, value](json::Value& d) { d.set(name, json::Value::string(value)); };
  };
  // Messages name an entry by its optional enclave id, so an entry without one is reported as
  // None, as the signing_key_id case below shows.
  const std::string a = "registry entry Some(\"enclave-a\")";
  // Several cases sit right at a limit. Forty nines overflow, since the largest 128-bit value has
  // 39 digits. Cutting the 44 characters of an encoded 32-byte key to 43 drops its one '='. An
  // entry end of 1000 equals its start, and an equal pair counts as empty. The two pushed entries
  // each repeat a single identity: key 41 under a new enclave, then enclave-b under a new key.
  const struct {
    std::function<void(json::Value&)> edit;
    std::string expected;
  } cases[] = {
      {set("artifact_type", "key_registry"),
       "unknown interim-key-registry artifact_type \"key_registry\" (fail-closed; want \"interim_key_registry\")"},
      {set("minted_at_ns", " 50"), "interim key registry minted_at_ns must be a bare decimal string"},
      {set("minted_at_ns", ""), "interim key registry minted_at_ns must be a bare decimal string"},
      {set("not_before_ns", "-1"),
       "interim key registry not_before_ns is not a decimal ns value: invalid digit found in string"},
      {set("not_after_ns", std::string(40, '9')),
       "interim key registry not_after_ns is not a decimal ns value: number too large to fit in target type"},
      {set("minted_at_ns", "0"), "interim key registry minted_at_ns must be nonzero"},
      {set("not_before_ns", "49"),
       "interim key registry not_before_ns predates minted_at_ns: the validity window must be anchored to MINT time"},
      {set("not_after_ns", "100"), "interim key registry validity window is empty or inverted"},
      {entry([](json::Value& e) { e.set("tenant_id", json::Value::string("  ")); }),
       "registry entry has empty tenant_id"},
      {entry([](json::Value& e) { e.erase("environment"); }),
       "registry entry scope must include tenant_id, deployment_id and environment"},
      {entry([](json::Value& e) {
         e.erase("enclave_id");
         // Sixteen hex digits, so the length is right and the upper case alone is refused.
         e.set("signing_key_id", json::Value::string("ABCDEF0123456789"));
       }),
       "registry entry None signing_key_id is not 16 lowercase hex chars"},
      {entry([](json::Value& e) { e.set("public_key", json::Value::string(pub_b64(key_of(41)).substr(0, 43))); }),
       a + " public_key: Invalid padding"},
      {entry([](json::Value& e) { e.set("public_key", json::Value::string(base64::encode("abc"))); }),
       a + " public_key is not 32 bytes"},
      {entry([](json::Value& e) { e.set("public_key", json::Value::string(pub_b64(key_of(43)))); }),
       a + " signing_key_id does not match sha256(public_key)[:16]"},
      {entry([](json::Value& e) { e.set("pin_leaf_hash", json::Value::string(std::string(64, 'A'))); }),
       a + " pin_leaf_hash is not 64 lowercase hex chars"},
      {entry([](json::Value& e) { e.set("not_before_ns", json::Value::string("x")); }),
       "interim key registry entry not_before_ns is not a decimal ns value: invalid digit found in string"},
      {entry([](json::Value& e) { e.set("not_after_ns", json::Value::string("1000")); }),
       a + " pin window is empty or inverted"},
      {entry([](json::Value& e) { e.set("status", json::Value::string("tombstoned")); }),
       "tombstoned registry entry Some(\"enclave-a\") is missing revoked_at_ns"},
      {entry([](json::Value& e) {
         e.set("status", json::Value::string("tombstoned"));
         // A lone sign gets past the bare-string check but holds no digit, so a tombstone's time
         // must parse and not merely be present.
         e.set("revoked_at_ns", json::Value::string("+"));
       }),
       "interim key registry revoked_at_ns is not a decimal ns value: invalid digit found in string"},
      {entry([](json::Value& e) { e.set("revoked_at_ns", json::Value::string("5")); }),
       "active registry entry Some(\"enclave-a\") carries revoked_at_ns (tombstone fields are tombstoned-only)"},
      {[](json::Value& d) { d.find("entries")->as_array().push_back(entry_value(key_of(41), "enclave-c")); },
       "duplicate signing_key_id \"" + v1::key_id_from_bytes(pub(key_of(41))) +
           "\" in registry (resolution must be unambiguous)"},
      {[](json::Value& d) { d.find("entries")->as_array().push_back(entry_value(key_of(43), "enclave-b")); },
       "duplicate enclave_id Some(\"enclave-b\") in registry (resolution must be unambiguous)"},
      // Accepted forms.
      {[](json::Value& d) { d.erase("entries"); }, "<ok>"},
      {set("minted_at_ns", "+0050"), "<ok>"},
      {set("not_before_ns", "50"), "<ok>"},
      {entry([](json::Value& e) {
         e.erase("enclave_id");
         e.erase("tenant_id");
         e.erase("deployment_id");
         e.erase("environment");
         // The line end changes the text but not the decoded bytes, so the key id still matches
         // and the entry is accepted.
         e.set("public_key", json::Value::string(e.find("public_key")->as_string() + "\n"));
         e.set("status", json::Value::string("tombstoned"));
         e.set("revoked_at_ns", json::Value::string("1"));  // before its own window: not judged here
       }),
       "<ok>"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    json::Value d = body();
    cases[i].edit(d);
    EXPECT_EQ(message_of(verify(signed_by(d))), cases[i].expected) << i;
  }
}

// The first argument is only the field name quoted in errors. One leading plus and leading zeros
// are read; the largest value is 2^128 - 1, and the next number up is refused, not wrapped.
TEST(InterimKeyRegistry, ParseNs) {
  EXPECT_EQ(*parse_ns("x", "+5"), 5u);
  EXPECT_EQ(*parse_ns("x", "007"), 7u);
  EXPECT_EQ(*parse_ns("x", std::string("340282366920938463463374607431768211455")), kU128Max);
  EXPECT_EQ(message_of(parse_ns("x", "340282366920938463463374607431768211456")),
            "interim key registry x is not a decimal ns value: number too large to fit in target type");
  // "5 5" fails on its inner space as a bad digit, while white space at the end, tried last, is
  // refused earlier with another message. "-0" is refused although its value would be zero.
  for (const char* bad : {"1.5", "++5", "5 5", "-0"}) {
    EXPECT_EQ(message_of(parse_ns("x", bad)),
              "interim key registry x is not a decimal ns value: invalid digit found in string")
        << bad;
  }
  EXPECT_EQ(message_of(parse_ns("x", "5\n")), "interim key registry x must be a bare decimal string");
}

TEST(InterimKeyRegistry, ArrayFormsRead) {
  // An entry of 11 positional members (the optional tail left out); a registry of six, without entries.
  const std::string key_id = v1::key_id_from_bytes(pub(key_of(41)));
  const std::string entry =
      R"([")" + key_id + R"(",null,")" + pub_b64(key_of(41)) + R"(",null,null,"1",null,null,null,null,"active"])";
  auto e = RegistryEntry::read_from_value(*json::parse(entry));
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_EQ(e->status, EntryStatus::Active);
  // The array has three members but the message says 5, so that number isn't the count given. In
  // the entry above, index 5 counted from zero is the "1" that follows two nulls.
  EXPECT_EQ(message_of(RegistryEntry::read_from_value(*json::parse(R"(["a","b","c"])"))),
            "invalid length 5, expected struct RegistryEntry with 13 elements");
  // Reading judges shape alone: the schema "s" is taken here, though verification would refuse it.
  // Leaving entries out gives an empty list, but an explicit null, tried below, is a type error.
  auto r = InterimKeyRegistry::read_from_value(*json::parse(R"(["s","interim_key_registry",1,"1","1","2"])"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->entries.empty());
  EXPECT_EQ(message_of(InterimKeyRegistry::read_from_value(*json::parse(R"({"entries":null})"))),
            "invalid type: null, expected a sequence");
}

TEST(InterimKeyRegistry, WindowStatusAndScopedResolution) {
  const InterimKeyRegistry r = verify(signed_by(body()))->registry;
  // Both ends of the window belong to it. Verification accepted this registry without being given
  // a time, so a caller has to ask window_status with its own clock.
  EXPECT_EQ(r.window_status(99), WindowStatus::NotYetValid);
  EXPECT_EQ(r.window_status(100), WindowStatus::Within);
  EXPECT_EQ(r.window_status(200), WindowStatus::Within);
  EXPECT_EQ(r.window_status(201), WindowStatus::Expired);
  // A bound that doesn't parse acts as 0, leaving the window [0, 0]: 0 is within and 1 has already
  // expired. Verification refuses such text, so it is written into the struct directly.
  InterimKeyRegistry unparsable = r;
  unparsable.not_before_ns = "x";
  unparsable.not_after_ns = "y";
  EXPECT_EQ(unparsable.window_status(0), WindowStatus::Within);
  EXPECT_EQ(unparsable.window_status(1), WindowStatus::Expired);

  const std::string id = v1::key_id_from_bytes(pub(key_of(42)));
  // The id and all three scope values must match exactly. The two lookups after this one change
  // one value each, "T1" by case alone, and find nothing.
  auto found = r.resolve_scoped_by_signing_key_id(id, "t1", "d1", "prod");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (ResolvedKey{pub_b64(key_of(42)), "1000", "9000", std::nullopt, EntryStatus::Active}));
  EXPECT_FALSE(r.resolve_scoped_by_signing_key_id(id, "T1", "d1", "prod").has_value());
  EXPECT_FALSE(r.resolve_scoped_by_signing_key_id(id, "t1", "d1", "dev").has_value());

  // Tombstoned entries resolve like active ones; unscoped entries never do.
  InterimKeyRegistry edited = r;
  // The caller must look at the status and revoked_at_ns it gets back, because a successful lookup
  // does not mean the key is still active.
  edited.entries[1].status = EntryStatus::Tombstoned;
  edited.entries[1].revoked_at_ns = "5";
  EXPECT_EQ(edited.resolve_scoped_by_signing_key_id(id, "t1", "d1", "prod")->revoked_at_ns, "5");
  edited.entries[1].tenant_id.reset();
  edited.entries[1].deployment_id.reset();
  edited.entries[1].environment.reset();
  EXPECT_FALSE(edited.resolve_scoped_by_signing_key_id(id, "t1", "d1", "prod").has_value());
}

}  // namespace
}  // namespace varnel::interim_key_registry
