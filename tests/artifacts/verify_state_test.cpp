/*
 * Runs verify_artifact and its two helpers, classify_err and verify_generic_envelope, over tables
 * of JSON documents and compares the resulting kind and verdict as one string. The fixtures supply
 * correctly formed artifacts; the tests feed them in as they are, or alter one thing so that one
 * check decides the outcome. Verification comes first and gives a message that classify_err can
 * sort into a verdict by its words; trust anchors, when given, are then judged against the keys.
 * The first test fixes the names and numeric order that the comparisons rest on. Cases share no
 * mutable state, since edits are made on copies.
 */
#include "artifacts/verify_state.h"

#include <gtest/gtest.h>

#include <string_view>

#include "artifacts/artifact_fixtures.h"
#include "artifacts/receipt_record.h"
#include "platform/json/writer.h"

namespace varnel::verify_state {
namespace {

namespace fx = artifact_test;
using trust_anchor::AnchorRole;

// An object's member values as an array, in order: the positional form of a record written in order.
json::Value positional(const json::Value& object) {
  // Just the outer object is flattened: each member's name is dropped and its value pushed as it
  // stands, so a nested object stays an object. The result matches a reader's positions only if
  // the source was written in the declared order.
  json::Value a = json::Value::array();
  for (const json::Member& m : object.as_object()) a.as_array().push_back(m.value);
  return a;
}

// Joins the pair as "kind verdict", for example "receipt_v1 invalid_hash", so that one comparison
// covers both halves and a failure prints both.
std::string names(ArtifactVerdict v) { return std::string(name(v.first)) + " " + std::string(name(v.second)); }

// The names in their contractual order: callers compare verdicts by position.
TEST(VerifyState, NamesInOrderAndSuccess) {
  constexpr std::string_view kVerdicts[] = {
      "verified_witnessed", "verified_local_only", "degraded_local_only", "incomplete_proof",     "invalid_schema",
      "invalid_signature",  "invalid_hash",        "legacy_artifact",     "invalid_trust_anchor", "unknown"};
  // The table's length ends the loop, so an enumerator added after the last one goes unchecked
  // until it has a row here. One inserted in the middle shifts the later numbers and fails at
  // once.
  for (std::size_t i = 0; i < std::size(kVerdicts); ++i) {
    const auto state = static_cast<VerifyState>(i);
    EXPECT_EQ(name(state), kVerdicts[i]);
    // Success is exactly the first two rows, indexes 0 and 1. The row at index 2,
    // "degraded_local_only", must already count as a failure although its name resembles the one
    // before it.
    EXPECT_EQ(is_success(state), i < 2) << kVerdicts[i];
  }
  // The loop reaches values through a cast from a number; this ties the enumerator itself, by its
  // identifier, to the word.
  EXPECT_EQ(name(VerifyState::Unknown), "unknown");

  constexpr std::string_view kKinds[] = {"l0_envelope_v1",    "l2_envelope_v1",   "receipt_v1",
                                         "sarvek_receipt_v2", "attestation_v2",   "attestation_v3",
                                         "receipt_record_v3", "generic_envelope", "intent_declaration",
                                         "policy_document",   "unknown"};
  // The same check by position for the kinds, whose numbers run from 0 for "l0_envelope_v1" to 10
  // for "unknown".
  for (std::size_t i = 0; i < std::size(kKinds); ++i) EXPECT_EQ(name(static_cast<ArtifactKind>(i)), kKinds[i]);
  EXPECT_EQ(name(ArtifactKind::Unknown), "unknown");
}

// The order of the word tests decides between words that occur together.
TEST(ClassifyErr, FirstWordFoundDecides) {
  // clang-format off
  const struct {
    // Several rows hold two deciding words, and the expected verdict shows which is tested first.
    // "incomplete schema" gives the schema verdict, so schema wins over incomplete; "incomplete
    // hash" gives incomplete proof, so incomplete wins over hash; "unsigned signature" and
    // "signature over a hash" place unsigned before signature and signature before hash. Moving
    // one of these tests changes the verdicts for real messages.
    std::string_view message;
    // A quoted member name takes part in the search like the rest of the message. "missing field
    // `signature`" is a schema fault because the words "missing field" decide before the name
    // does, whereas "duplicate field `signature`" is decided by the name alone, and "duplicate
    // field `note`" finds nothing and stays unknown.
    VerifyState verdict;
  } cases[] = {
      {"missing signature", VerifyState::InvalidSignature},
      {"missing field `key_id`", VerifyState::InvalidSchema},
      {"missing field `signature`", VerifyState::InvalidSchema},
      {"duplicate field `signature`", VerifyState::InvalidSignature},
      {"duplicate field `schema_version`", VerifyState::InvalidSchema},
      {"duplicate field `note`", VerifyState::Unknown},
      {"unsupported attestation schema_version 9.9", VerifyState::InvalidSchema},
      {"attestation is unsigned", VerifyState::IncompleteProof},
      {"cpr_hash mismatch: signed a, recomputed b", VerifyState::InvalidHash},
      {"attestation_hash mismatch: expected a, got b", VerifyState::InvalidHash},
      {"malformed PUBLIC KEY bytes", VerifyState::InvalidSignature},
      {"inclusion proof root a does not match", VerifyState::InvalidHash},
      {"signature verification failed", VerifyState::InvalidSignature},
      {"verification requires a JSON object", VerifyState::Unknown},
      {"incomplete schema", VerifyState::InvalidSchema},
      {"unsigned signature", VerifyState::IncompleteProof},
      {"incomplete hash", VerifyState::IncompleteProof},
      {"signature over a hash", VerifyState::InvalidSignature},
      {"unknown variant `x`", VerifyState::InvalidSchema},
      {"unsupported kind", VerifyState::Unknown},
      {"evidence commitment", VerifyState::InvalidHash},
      {"log consistency", VerifyState::InvalidHash},
      {"Sarvek witnessed a different artifact", VerifyState::Unknown},
      // Only ASCII capitals are lowered: a word spelt with another script's letters is not found.
      {"\xD0\x85ignature", VerifyState::Unknown},  // Cyrillic DZE for the s
      {"SIGNATURE", VerifyState::InvalidSignature},
      {"", VerifyState::Unknown},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(name(classify_err(c.message)), name(c.verdict)) << c.message;
}

// Every kind made here reaches its success verdict; with anchors that hold its keys the witness
// receipts reach "verified_witnessed"; with anchors that hold none, the kinds whose keys are judged give
// "invalid_trust_anchor" and the rest keep their verdict.
TEST(VerifyArtifact, EveryKindAndItsVerdictWithAndWithoutAnchors) {
  // Both sets are built once and passed by address to each row, so a row must not depend on
  // changes to them.
  const trust_anchor::TrustAnchorSet trusted = fx::anchors();
  const trust_anchor::TrustAnchorSet foreign = fx::foreign_anchors();
  // clang-format off
  const struct {
    json::Value artifact;
    // Expected results for a null anchor set, for anchors holding the keys, and for anchors
    // holding none of them, in that order. The first receipt_v1 row goes through local only,
    // witnessed and invalid anchor; without anchors even a witnessed receipt rests at local only.
    // The receipt_record_v3, generic, intent and policy rows read the same in all three columns.
    std::string none, with_trusted, with_foreign;
  } cases[] = {
      {fx::l0_envelope(), "l0_envelope_v1 verified_local_only", "l0_envelope_v1 verified_local_only",
       "l0_envelope_v1 invalid_trust_anchor"},
      {fx::l2_envelope(), "l2_envelope_v1 verified_local_only", "l2_envelope_v1 verified_local_only",
       "l2_envelope_v1 invalid_trust_anchor"},
      {fx::receipt_v1(), "receipt_v1 verified_local_only", "receipt_v1 verified_witnessed",
       "receipt_v1 invalid_trust_anchor"},
      {fx::receipt_v1(false), "receipt_v1 verified_local_only", "receipt_v1 verified_local_only",
       "receipt_v1 invalid_trust_anchor"},
      {fx::sarvek_receipt(), "sarvek_receipt_v2 verified_local_only", "sarvek_receipt_v2 verified_witnessed",
       "sarvek_receipt_v2 invalid_trust_anchor"},
      {fx::attestation_v2(), "attestation_v2 verified_local_only", "attestation_v2 verified_local_only",
       "attestation_v2 invalid_trust_anchor"},
      {fx::attestation_v3(), "attestation_v3 verified_local_only", "attestation_v3 verified_local_only",
       "attestation_v3 invalid_trust_anchor"},
      {fx::receipt_record_v3(), "receipt_record_v3 verified_local_only", "receipt_record_v3 verified_local_only",
       "receipt_record_v3 verified_local_only"},
      {fx::receipt_record_v3_minted(), "receipt_record_v3 verified_local_only",
       "receipt_record_v3 verified_local_only", "receipt_record_v3 verified_local_only"},
      {fx::receipt_record_v3_v1_log(), "receipt_record_v3 verified_local_only",
       "receipt_record_v3 verified_local_only", "receipt_record_v3 verified_local_only"},
      {fx::generic_envelope(), "generic_envelope verified_local_only", "generic_envelope verified_local_only",
       "generic_envelope verified_local_only"},
      {fx::intent_declaration(), "intent_declaration incomplete_proof", "intent_declaration incomplete_proof",
       "intent_declaration incomplete_proof"},
      {fx::policy_document(), "policy_document incomplete_proof", "policy_document incomplete_proof",
       "policy_document incomplete_proof"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Written once because it labels three expectations; without it a failure would not show which
    // artifact of a kind was meant.
    const std::string text = json::write_compact(c.artifact);
    EXPECT_EQ(names(verify_artifact(c.artifact, nullptr)), c.none) << text;
    EXPECT_EQ(names(verify_artifact(c.artifact, &trusted)), c.with_trusted) << text;
    EXPECT_EQ(names(verify_artifact(c.artifact, &foreign)), c.with_foreign) << text;
  }
}

// The typical faults of each kind: a changed byte in a signed member, another key's signature, a
// missing proof or signature.
TEST(VerifyArtifact, TypicalFaultsOfEachKind) {
  const crypto::SigningKey stranger = test_support::key_from(5);
  auto set = [](json::Value v, std::string_view path, json::Value member) {
    // The fixture arrives by value and is altered on its own, so rows do not affect each other.
    // Dots in the path step into nested members, and a number picks an array element: "rows.1" is
    // the second row.
    return v3_test::edited(std::move(v), {{path, std::move(member)}});
  };
  auto text = [](std::string_view s) { return json::Value::string(std::string(s)); };
  auto drop = [](json::Value v, std::string_view path) {
    // Removes the member altogether, which is not the same as setting it to null: a required
    // member that is gone can fail in the reader, before there is a record to verify.
    return v3_test::edited(std::move(v), {{path, v3_test::removed}});
  };
  // A key of its own in place of the signer's, the signature left as the signer made it.
  const std::string stranger_key = v3_test::b64_public_key(stranger);
  // clang-format off
  const struct {
    // The verdict names the check that failed, not the sort of member that was changed. Altering
    // evidence_hash in the l0 envelope is a signature fault, since that member is covered by the
    // signature, while altering the l2 event payload is a hash fault and altering event_type
    // beside it is again a signature fault.
    json::Value artifact;
    // The kind survives a failure for the formats that were recognised, but a generic envelope
    // that fails falls back to "unknown". Its missing signature also reads as invalid_signature,
    // in line with how the message "missing signature" is classified.
    std::string verdict;
  } cases[] = {
      {set(fx::l0_envelope(), "envelope_id", text("env-2")), "l0_envelope_v1 invalid_signature"},
      {set(fx::l0_envelope(), "public_key", text(stranger_key)), "l0_envelope_v1 invalid_signature"},
      {set(fx::l0_envelope(), "signature", json::Value()), "l0_envelope_v1 incomplete_proof"},
      {set(fx::l0_envelope(), "evidence_hash", text(fx::kHexB)), "l0_envelope_v1 invalid_signature"},
      {set(fx::l0_envelope(), "extra", text("x")), "l0_envelope_v1 invalid_schema"},
      {set(fx::l2_envelope(), "event_payload.kind", text("drifts")), "l2_envelope_v1 invalid_hash"},
      {set(fx::l2_envelope(), "event_type", text("drift.cleared")), "l2_envelope_v1 invalid_signature"},
      {set(fx::receipt_v1(), "mono_counter", text("1235")), "receipt_v1 invalid_signature"},
      {set(fx::receipt_v1(), "transparency_proofs.inclusion_proof.hashes.0", text(fx::kHexA)), "receipt_v1 invalid_hash"},
      {set(fx::receipt_v1(), "transparency_proofs.sth_curr", json::Value()), "receipt_v1 incomplete_proof"},
      {drop(fx::receipt_v1(), "signature"), "receipt_v1 invalid_schema"},
      {set(fx::sarvek_receipt(), "attestation.operation_id", text("att-2")), "sarvek_receipt_v2 invalid_signature"},
      {set(fx::sarvek_receipt(), "wall_time_ns", text("1700000000000000002")), "sarvek_receipt_v2 invalid_signature"},
      {set(fx::sarvek_receipt(), "attestation_hash", text(fx::kHexA)), "sarvek_receipt_v2 invalid_hash"},
      {set(fx::attestation_v2(), "service_id", text("svd")), "attestation_v2 invalid_signature"},
      {drop(fx::attestation_v2(), "signature"), "attestation_v2 incomplete_proof"},
      {[] {
         // The wrong digest goes in before signing. Put in afterwards, it would break the
         // signature, which is checked earlier, and the comparison of the digest would never be
         // reached.
         attestation_v2::Attestation a = fx::attestation_v2_record();
         a.cpr_hash = fx::kHexA;  // signed as it stands
         (void)a.sign_at_schema_version(fx::signer(), attestation_v2::kSigningSchemaVersion);
         return *attestation_v2::Attestation::to_value(a);
       }(),
       "attestation_v2 invalid_hash"},
      {set(fx::attestation_v3(), "operation_id", text("op-other")), "attestation_v3 invalid_signature"},
      {set(fx::attestation_v3(), "public_key", text(stranger_key)), "attestation_v3 invalid_signature"},
      {drop(fx::attestation_v3(), "signature"), "attestation_v3 invalid_schema"},
      {set(fx::receipt_record_v3(), "attestation.operation_id", text("op-other")), "receipt_record_v3 invalid_signature"},
      {set(fx::receipt_record_v3(), "sarvek.mono_counter", text("1")), "receipt_record_v3 invalid_signature"},
      {drop(fx::receipt_record_v3(), "sarvek.signature"), "receipt_record_v3 invalid_schema"},
      {set(fx::receipt_record_v3_minted(), "consistency.path.0", text(fx::kHexA)), "receipt_record_v3 invalid_hash"},
      {set(fx::receipt_record_v3_minted(), "consistency.previous_tree_head.tree_size", text("5")),
       "receipt_record_v3 invalid_signature"},
      {drop(fx::receipt_record_v3_v1_log(), "sarvek.transparency_proofs"), "receipt_record_v3 incomplete_proof"},
      {set(fx::generic_envelope(), "rows.1", json::Value::number("2.51")), "unknown invalid_signature"},
      {set(fx::generic_envelope(), "signing_public_key", text(stranger_key)), "unknown invalid_signature"},
      {drop(fx::generic_envelope(), "signature"), "unknown invalid_signature"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // No anchors are passed, so the verdict comes from verification alone and cannot be hidden by
    // a judgement on the keys.
    EXPECT_EQ(names(verify_artifact(c.artifact, nullptr)), c.verdict) << json::write_compact(c.artifact);
  }
}

// Which attempt decides: the cheap look at "3.0.0" first, the readers in order, then the members that
// mark a claimed format, then the generic envelope.
TEST(VerifyArtifact, RecognitionOrderAndShapes) {
  const json::Value signed_generic = fx::generic_envelope();
  // An object signed as a generic envelope whose other members are `members`.
  auto generic_with = [](std::string_view members) {
    json::Value v = test_support::parse(members);
    // The canonical text is computed as an argument, before set adds the signature, so what gets
    // signed is `members` alone.
    v.set("signature", json::Value::string(fx::sign_b64(fx::signer(), *crypto::canonical_json(v))));
    // Adding the key after signing does not spoil the signature, because verification leaves the
    // signature and key members out of the text it checks.
    v.set("public_key", json::Value::string(v3_test::b64_public_key(fx::signer())));
    return v;
  };
  // clang-format off
  const struct {
    // Most rows carry a valid generic signature, so a result other than "generic_envelope" proves
    // that a mark of another format was honoured first. An empty object still reaches the generic
    // attempt and fails there for want of a signature, giving invalid_signature; an array, string,
    // number or null is refused as not an object, a message that classifies as unknown.
    json::Value artifact;
    // Marks are exact. "3.0.0 " with a trailing blank and the number 3 do not claim version 3, and
    // a version 2 claim needs the prefix "2.", so "2" and "20.1" fall through to the generic
    // envelope. A marking member counts by being present, even when null, as the "attestation" and
    // "cpr_hash" rows show. Where the policy and intent marks occur together, policy wins.
    std::string verdict;
  } cases[] = {
      {json::Value::array(), "unknown unknown"},
      {json::Value::string("x"), "unknown unknown"},
      {json::Value::number("3"), "unknown unknown"},
      {json::Value(), "unknown unknown"},
      {json::Value::object(), "unknown invalid_signature"},
      {test_support::parse(R"({"schema_version":"3.0.0","attestation":1})"), "receipt_record_v3 invalid_schema"},
      {v3_test::edited(fx::receipt_record_v3(), {{"extra", json::Value()}}), "receipt_record_v3 invalid_schema"},
      {test_support::parse(R"({"schema_version":"3.0.0"})"), "attestation_v3 invalid_schema"},
      {generic_with(R"({"schema_version":3})"), "generic_envelope verified_local_only"},
      {generic_with(R"({"schema_version":"3.0.0 "})"), "generic_envelope verified_local_only"},
      // The readers take the array form too; the v3 attempts need an object.
      {*v1::ReceiptV1::to_value(fx::receipt_v1_record(fx::kHexA, false)), "receipt_v1 verified_local_only"},
      {positional(fx::receipt_v1(false)), "receipt_v1 verified_local_only"},
      {positional(fx::attestation_v3()), "unknown unknown"},
      // Shape tests, in order, before the generic envelope.
      {generic_with(R"({"artifact_type":"varnel.receipt.v1"})"), "receipt_v1 invalid_schema"},
      {generic_with(R"({"artifact_type":"varnel.l0_envelope.v1"})"), "l0_envelope_v1 invalid_schema"},
      {generic_with(R"({"artifact_type":"varnel.l2_envelope.v1","declaration_id":1})"), "l2_envelope_v1 invalid_schema"},
      {generic_with(R"({"artifact_type":7,"schema_version":"2.","attestation":null})"), "sarvek_receipt_v2 invalid_schema"},
      {generic_with(R"({"schema_version":"2.3.0","cpr_hash":null})"), "attestation_v2 invalid_schema"},
      {generic_with(R"({"schema_version":"2","cpr_hash":null})"), "generic_envelope verified_local_only"},
      {generic_with(R"({"schema_version":"20.1","attestation":1})"), "generic_envelope verified_local_only"},
      {generic_with(R"({"schema_version":"2.1","content_hash":1,"rules":1,"declaration_id":1})"),
       "policy_document incomplete_proof"},
      {generic_with(R"({"content_hash":1,"declaration_id":1})"), "intent_declaration incomplete_proof"},
      {v3_test::edited(fx::sarvek_receipt(), {{"extra", json::Value()}}), "sarvek_receipt_v2 invalid_schema"},
      {v3_test::edited(fx::attestation_v2(), {{"extra", json::Value()}}), "attestation_v2 invalid_schema"},
      {signed_generic, "generic_envelope verified_local_only"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(names(verify_artifact(c.artifact, nullptr)), c.verdict) << json::write_compact(c.artifact);
  }
}

// Keys judged under the roles of their kind; independence counts for witnesses only.
TEST(VerifyArtifact, RolesAndIndependence) {
  // clang-format off
  const struct {
    // Each row brings its own anchor set, because the role and the independence flag are what vary
    // while the artifact stays valid.
    json::Value artifact;
    trust_anchor::TrustAnchorSet anchors;
    // Two outcomes differ here: a key held under an accepted role but without independence lowers
    // a receipt to local only, while a key held under a role its kind does not accept is an
    // invalid anchor, even if marked independent.
    std::string verdict;
  } cases[] = {
      {fx::receipt_v1(), fx::anchors(AnchorRole::ReceiptService, true), "receipt_v1 verified_witnessed"},
      {fx::receipt_v1(), fx::anchors(AnchorRole::Witness, false), "receipt_v1 verified_local_only"},
      {fx::receipt_v1(), fx::anchors(AnchorRole::Tovrin, true), "receipt_v1 invalid_trust_anchor"},
      {fx::sarvek_receipt(), fx::anchors(AnchorRole::Witness, false), "sarvek_receipt_v2 verified_local_only"},
      {fx::sarvek_receipt(), fx::anchors(AnchorRole::Sidecar, true), "sarvek_receipt_v2 invalid_trust_anchor"},
      // The embedded attestation signed by a key no anchor holds.
      {fx::sarvek_receipt(test_support::key_from(5)), fx::anchors(), "sarvek_receipt_v2 invalid_trust_anchor"},
      // A signer anchored only as a witness is not a signer.
      {fx::attestation_v2(), [] {
         trust_anchor::TrustAnchorSet s = fx::anchors();
         // Relies on the fixture keeping the attestation signer's anchor at index 0; reordering
         // the fixture would change the role of some other key and the row would no longer test
         // the signer.
         s.anchors[0].role = AnchorRole::Witness;
         return s;
       }(),
       "attestation_v2 invalid_trust_anchor"},
      {fx::attestation_v2(), [] {
         trust_anchor::TrustAnchorSet s = fx::anchors();
         // The counterpart of the row above: same key, same position, but a role that may sign an
         // attestation_v2. The sidecar role was refused for the receipt further up, so acceptance
         // depends on the kind as well.
         s.anchors[0].role = AnchorRole::Sidecar;
         return s;
       }(),
       "attestation_v2 verified_local_only"},
      // A failed verification is not rescued or changed by anchors.
      {v3_test::edited(fx::receipt_v1(), {{"mono_counter", json::Value::string("1")}}), fx::anchors(),
       "receipt_v1 invalid_signature"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(names(verify_artifact(c.artifact, &c.anchors)), c.verdict) << json::write_compact(c.artifact);
  }
}

// The generic envelope's steps and their messages, in order.
TEST(GenericEnvelope, StepsAndMessages) {
  const json::Value good = fx::generic_envelope();
  auto with = [&](std::string_view member, json::Value value) {
    // Works on a copy of the signed envelope and does not sign again, so a change to a covered
    // member must surface as a failed signature.
    return test_support::with_member(good, member, std::move(value));
  };
  const std::string good_signature = good.find("signature")->as_string();
  const std::string good_key = good.find("signing_public_key")->as_string();
  // Drops the last of the 64 signature bytes and encodes the rest again. The 63 bytes give valid
  // base64 of 84 characters, so decoding succeeds and the length error comes from the signature
  // step instead.
  const std::string short_signature = base64::encode(base64::decode(good_signature)->substr(0, 63));
  // clang-format off
  const struct {
    // signing_public_key takes precedence over public_key: an undecodable public_key beside it is
    // ignored, and public_key serves when the other is absent. A signing_public_key of the wrong
    // type is not skipped, however; it yields the missing-key message even with a good public_key
    // next to it.
    json::Value envelope;
    // Decoding messages give the byte's code and its place: the blank put before the signature is
    // symbol 32 at offset 0, and the equals sign in "AAAA=" is symbol 61 at offset 4.
    std::string message;
  } cases[] = {
      {good, "ok"},
      // Both key members left out of the preimage, whichever signed.
      {with("public_key", json::Value::string("not even base64")), "ok"},
      {test_support::with_member(test_support::without_member(good, "signing_public_key"), "public_key",
                                 json::Value::string(good_key)),
       "ok"},
      {test_support::parse(R"([1])"), "verification requires a JSON object"},
      {with("signature", json::Value()), "missing signature"},
      {with("signing_public_key", json::Value::integer(1)), "missing signing_public_key/public_key"},
      {test_support::with_member(with("signing_public_key", json::Value::integer(1)), "public_key",
                                 json::Value::string(good_key)),
       "missing signing_public_key/public_key"},
      {with("rows", test_support::parse("[1e400]")),
       "canonicalize: serialization error: NaN and +/-Infinity are not permitted in JSON"},
      {with("signature", json::Value::string(" " + good_signature)), "decoding signature: Invalid symbol 32, offset 0."},
      {with("signing_public_key", json::Value::string("AAAA=")), "decoding public key: Invalid symbol 61, offset 4."},
      {with("signing_public_key", json::Value::string(base64::encode(std::string(31, 'k')))),
       "public key: ed25519 error: Invalid length when parsing byte slice."},
      {with("signature", json::Value::string(short_signature)),
       "signature invalid: ed25519 error: Invalid length when parsing byte slice."},
      {with("kind", json::Value::string("import")), "signature invalid: signature verification failed"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Success carries no text, so it is mapped to "ok" and error() is read only on failure.
    const auto r = verify_generic_envelope(c.envelope);
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.message) << json::write_compact(c.envelope);
  }
  // Member order and white space do not matter: the preimage is canonical.
  json::Value reordered = json::Value::object();
  // Walking backwards visits the last member first, so the copy holds the same names and values in
  // the opposite order under the old signature.
  for (auto it = good.as_object().rbegin(); it != good.as_object().rend(); ++it) reordered.set(it->name, it->value);
  EXPECT_TRUE(verify_generic_envelope(reordered));
}

}  // namespace
}  // namespace varnel::verify_state
