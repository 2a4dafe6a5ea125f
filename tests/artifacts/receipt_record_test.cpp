// v3 receipt records, whole: the verified hash of a signed artifact, the witness check of the record's
// answer, and the integrity of attestation, witness, log consistency and evidence, with the record
// fixture and records made from it.

#include "artifacts/receipt_record.h"

#include <gtest/gtest.h>

#include "artifacts/artifact_fixtures.h"
#include "attestation/attestation_v3.h"
#include "platform/json/writer.h"

namespace varnel::receipt_record {
namespace {

namespace fx = artifact_test;
using v3_test::edited;
using v3_test::removed;

// Flattens a result into one string, so a table can keep expected hashes and expected error
// messages in the same column. An error gives its message, a string value gives itself, and a
// value of another type gives "ok". Nothing in the string says which case it was, so rows compare
// the full text.
template <class T>
std::string outcome(const std::expected<T, Error>& r) {
  // The error has to be handled first, because dereferencing an expected that holds an error is
  // undefined.
  if (!r) return r.error().message();
  // The choice is made at compile time: with a plain if, `return *r` would also have to compile
  // for value types that do not convert to a string.
  if constexpr (std::is_same_v<T, std::string>)
    return *r;
  else
    return "ok";
}

// Copies the characters into the JSON value, so the view may end before the value does.
json::Value text(std::string_view s) { return json::Value::string(std::string(s)); }

// The result is dereferenced unchecked, so pass only an attestation that attestation_v3::hash
// accepts.
std::string v3_hash(const json::Value& attestation) { return *attestation_v3::hash(attestation); }

// Reads the JSON as a typed record. A function that returns a value cannot use ASSERT, so a failed
// read is reported by EXPECT and a default record lets the test go on. Rows that expect "missing
// field" must therefore still read here; their error comes from integrity, when it reads the
// nested witness or tree head.
schemas::ReceiptRecordV3 record_of(const json::Value& v) {
  auto r = schemas::ReceiptRecordV3::read_from_value(v);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? std::move(*r) : schemas::ReceiptRecordV3{};
}

// Each kind has its own hash: a v3 attestation its signing-byte hash, an envelope its wire hash, a
// legacy attestation the SHA-256 of its whole canonical JSON, and a receipt the hash it carries.
// The failure rows keep three refusals apart: a kind that is not supported, a kind that is known
// but invalid, and a signature that does not verify.
TEST(VerifiedHash, ByKindAndMode) {
  const json::Value receipt = fx::receipt_v1();
  const json::Value envelope = fx::l0_envelope();
  const json::Value attestation = fx::attestation_v2();
  const json::Value v3 = fx::attestation_v3();
  // A receipt record hands its "3.0.0" object to the v3 verifier, which refuses its members.
  const std::string record_error = attestation_v3::verify(fx::receipt_record_v3()).error().message();
  // clang-format off
  const struct {
    json::Value artifact;
    // Decides whether a receipt may stand as the artifact: the same v1 receipt yields its hash
    // under Accepted and "unsupported signed artifact" under NotAccepted.
    WitnessReceipts receipts;
    std::string result;
  } cases[] = {
      {v3, WitnessReceipts::NotAccepted, v3_hash(v3)},
      {fx::receipt_record_v3(), WitnessReceipts::Accepted, record_error},
      {envelope, WitnessReceipts::NotAccepted, *v1::envelope_wire_hash(envelope)},
      {fx::l2_envelope(), WitnessReceipts::NotAccepted, *v1::envelope_wire_hash(fx::l2_envelope())},
      // The whole canonical JSON, signature included.
      {attestation, WitnessReceipts::NotAccepted, crypto::sha256_hex(*crypto::canonical_json(attestation))},
      {receipt, WitnessReceipts::Accepted, fx::kHexA},
      {receipt, WitnessReceipts::NotAccepted, "unsupported signed artifact"},
      {fx::sarvek_receipt(), WitnessReceipts::Accepted, fx::sarvek_receipt().find("attestation_hash")->as_string()},
      {fx::generic_envelope(), WitnessReceipts::Accepted, "unsupported signed artifact"},
      {fx::intent_declaration(), WitnessReceipts::Accepted, "invalid signed artifact"},
      {edited(attestation, {{"service_id", text("x")}}), WitnessReceipts::NotAccepted, "invalid signed artifact"},
      {edited(v3, {{"operation_id", text("x")}}), WitnessReceipts::NotAccepted, "signature verification failed"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Rows have no label, so the artifact itself is printed to tell which one failed.
    EXPECT_EQ(outcome(verified_hash(c.artifact, c.receipts)), c.result) << json::write_compact(c.artifact);
  }
  // The v3 hash covers the signing bytes, not the whole value.
  EXPECT_NE(v3_hash(v3), crypto::sha256_hex(*crypto::canonical_json(v3)));
}

// A mint result is bound to its tenant, while a bare receipt passes with "any-tenant". A misspelt
// schema name makes the answer read as a bare receipt, hence the unknown field `schema`. With an
// anchor set, a bare receipt also needs proofs: the one without them is "ok" under null but
// "incomplete_proof" under the independent witness. The anchor is judged before the proofs, as the
// last tovrin row lacks both and reports the anchor.
TEST(Witness, MintResultsAndBareReceipts) {
  const json::Value mint = v3_test::record_fixture("ReceiptMintResultV2");
  const json::Value bare = fx::receipt_v1(false);
  const json::Value proven = fx::receipt_v1(true);
  const trust_anchor::TrustAnchorSet independent = fx::anchors();
  // Keeps the Witness role and changes only the flag, so the refusal is due to the missing
  // independence and not to the role.
  const trust_anchor::TrustAnchorSet co_resident = fx::anchors(trust_anchor::AnchorRole::Witness, false);
  // Here the flag is good and the role is wrong, the counterpart of the set above.
  const trust_anchor::TrustAnchorSet tovrin_only = fx::anchors(trust_anchor::AnchorRole::Tovrin, true);
  // clang-format off
  const struct {
    std::string what;
    json::Value answer;
    std::optional<std::string_view> tenant;
    // Points at the sets declared above, which must outlive the table; null means that no anchors
    // are given.
    const trust_anchor::TrustAnchorSet* anchors;
    std::string result;
  } cases[] = {
      {"mint result", mint, {}, nullptr, "ok"},
      {"mint result, its tenant", mint, "acme-corp", &independent, "ok"},
      {"mint result, another tenant", mint, "other-corp", nullptr, "invalid_signature"},
      {"mint result, witness anchored as tovrin", mint, {}, &tovrin_only, "invalid_trust_anchor"},
      {"mint result, schema misspelt", edited(mint, {{"schema", text("varnel.receipt_mint_result.v3")}}), {}, nullptr,
       "unknown field `schema`, expected one of `schema_version`, `artifact_type`, `attestation_hash`, "
       "`heartbeat_epoch`, `binary_hash`, `network_state_hash`, `mono_counter`, `wall_time_ns`, `public_key`, "
       "`key_id`, `signature`, `transparency_proofs`"},
      {"mint result, unreadable", edited(mint, {{"leaf_hash", removed}}), {}, nullptr, "missing field `leaf_hash`"},
      {"bare receipt", bare, "any-tenant", nullptr, "ok"},
      {"bare receipt with proofs, independent witness", proven, {}, &independent, "ok"},
      {"bare receipt without proofs, independent witness", bare, {}, &independent, "incomplete_proof"},
      {"bare receipt, co-resident witness", proven, {}, &co_resident, "invalid witness trust anchor"},
      {"bare receipt without proofs, witness anchored as tovrin", bare, {}, &tovrin_only, "invalid witness trust anchor"},
      {"bare receipt, proofs without current head", edited(proven, {{"transparency_proofs.sth_curr", removed}}), {},
       &independent,
       "incomplete_proof: transparency_proofs present without sth_curr (no witness STH binding the inclusion root)"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(outcome(witness(c.answer, c.tenant, c.anchors)), c.result) << c.what;
}

// Integrity returns the attestation's hash, with or without expectations from the caller. The last
// record shows that witness and evidence are optional.
TEST(Integrity, RecordsThatHoldTogether) {
  const json::Value fixture = fx::receipt_record_v3();
  // Taken once from the plain fixture, so the minted and v1-log records must carry an attestation
  // with this same hash.
  const std::string hash = v3_hash(*fixture.find("attestation"));
  for (const json::Value& v : {fixture, fx::receipt_record_v3_minted(), fx::receipt_record_v3_v1_log(),
                               edited(fixture, {{"sarvek", removed}, {"evidence", removed}})}) {
    EXPECT_EQ(outcome(integrity(record_of(v), hash, "acme-corp")), hash) << json::write_compact(v);
    EXPECT_EQ(outcome(integrity(record_of(v), std::nullopt, std::nullopt)), hash);
  }
}

// The rows follow the checks: attestation signature, expected hash, tenant, witness, log,
// evidence. Most rows break one thing; "expected hash before tenant" breaks two, a wrong hash and
// "other-corp", and the hash error must win. A new check should get a row at its place in this
// order.
TEST(Integrity, FailuresInStepOrder) {
  const json::Value fixture = fx::receipt_record_v3();
  const json::Value minted = fx::receipt_record_v3_minted();
  const json::Value v1_log = fx::receipt_record_v3_v1_log();
  const std::string hash = v3_hash(*fixture.find("attestation"));
  const auto log = fx::mint_log();
  // A v2 head at 6 leaves in another epoch, and one for another tenant, both signed by the witness.
  const json::Value other_epoch = fx::v2_head("acme-corp", 4, 6, log.subtree_root(0, 6));
  // Its size and root are those of the head above. No tenant is passed in its row, so the mismatch
  // is found against the attestation's own tenant.
  const json::Value other_tenant = fx::v2_head("beta-corp", 3, 6, log.subtree_root(0, 6));
  // A copy, so that changing the case leaves the minted record as it was for the other rows.
  json::Value upper_path = *minted.find("consistency")->find("path");
  for (json::Value& e : upper_path.as_array()) {
    // The cast to unsigned char is needed because toupper is undefined for negative values. The
    // row with this path expects the plain hash: the case of hex digits does not matter.
    for (char& ch : e.as_string()) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  // Cut to reach three different errors: dropping two of the 64 digits leaves 31 whole bytes, a
  // length error; dropping one leaves an odd count, a hex error; replacing two by "zz" keeps the
  // length and fails on the character.
  const std::string first = minted.find("consistency")->find("path")->as_array()[0].as_string();
  // clang-format off
  const struct {
    std::string what;
    json::Value record;
    // An empty value means the caller expects nothing and the comparison is skipped. These are
    // views, so `hash` has to stay alive while the rows are used.
    std::optional<std::string_view> expected_hash, tenant;
    std::string result;
  } cases[] = {
      {"attestation changed", edited(fixture, {{"attestation.kid", text("kid-x")}}), {}, {},
       "signature verification failed"},
      {"expected hash", fixture, fx::kHexA, "acme-corp", "invalid attestation hash"},
      {"expected hash before tenant", fixture, fx::kHexA, "other-corp", "invalid attestation hash"},
      {"expected tenant", fixture, hash, "other-corp", "invalid tenant binding"},
      {"witness over another artifact",
       edited(fixture, {{"sarvek", *v1::ReceiptV1::to_value(fx::receipt_v1_record(fx::kHexA, false))}}), {}, {},
       "Sarvek witnessed a different artifact"},
      {"witness unreadable", edited(fixture, {{"sarvek.key_id", removed}}), {}, {}, "missing field `key_id`"},
      {"mint result for another tenant than expected", minted, {}, "beta-corp", "invalid tenant binding"},
      {"consistency without witness", edited(minted, {{"sarvek", removed}}), {}, {},
       "consistency requires current witness head"},
      {"v1 log: receipt without proofs", edited(v1_log, {{"sarvek.transparency_proofs", removed}}), {}, {},
       "incomplete_proof"},
      {"v1 log: earlier head not a v1 head", edited(v1_log, {{"consistency.previous_tree_head.tree_size", removed}}), {},
       {}, "missing field `tree_size`"},
      {"v1 log: earlier head signature", edited(v1_log, {{"consistency.previous_tree_head.timestamp", text("1")}}), {},
       {}, "invalid STH signature"},
      {"v2 log: other epoch", edited(minted, {{"consistency.previous_tree_head", other_epoch}}), {}, {},
       "invalid consistency log identity"},
      {"v2 log: other tenant, none given", edited(minted, {{"consistency.previous_tree_head", other_tenant}}), {}, {},
       "v2 STH names a different tenant than the verified credential"},
      {"v2 log: earlier head unreadable", edited(minted, {{"consistency.previous_tree_head.epoch", json::Value::integer(3)}}),
       {}, {}, "invalid type: number, expected a canonical decimal u64 string (never a JSON number)"},
      {"v2 log: current head missing", edited(minted, {{"sarvek.sth", removed}}), {}, {}, "missing field `sth`"},
      {"path entry upper case", edited(minted, {{"consistency.path", upper_path}}), {}, {}, hash},
      {"path entry of 62 digits", edited(minted, {{"consistency.path.0", text(first.substr(2))}}), {}, {},
       "invalid hash length"},
      {"path entry of 63 digits", edited(minted, {{"consistency.path.0", text(first.substr(1))}}), {}, {},
       "Odd number of digits"},
      {"path entry not hex", edited(minted, {{"consistency.path.0", text("zz" + first.substr(2))}}), {}, {},
       "Invalid character 'z' at position 0"},
      {"path empty", edited(minted, {{"consistency.path", json::Value::array()}}), {}, {},
       "proof cannot be empty for different-size trees"},
      {"evidence changed", edited(fixture, {{"evidence.request_body", text("AAAA")}}), {}, {}, "invalid payload length"},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(integrity(record_of(c.record), c.expected_hash, c.tenant)), c.result) << c.what;
  }
}

// The tenant of a v3 attestation is taken from its checked record, also when `source` is written in
// its positional form: an attestation signed that way still binds to its tenant.
TEST(Integrity, TenantOfASourceInArrayForm) {
  json::Value attestation = *fx::receipt_record_v3().find("attestation");
  json::Value source = json::Value::array();
  // Only the values are kept, so position alone tells the fields apart: the fixture must list its
  // members in the order of the record's fields.
  for (const json::Member& m : attestation.find("source")->as_object()) source.as_array().push_back(m.value);
  attestation.set("source", std::move(source));
  // The change to `source` invalidates the old signature, and integrity would stop there before it
  // reached the tenant.
  attestation = v3_test::signed_again(std::move(attestation));
  ASSERT_TRUE(attestation_v3::verify(attestation));
  const std::string hash = v3_hash(attestation);
  json::Value record = fx::receipt_record_v3();
  record.set("attestation", attestation);
  // The witness must name the new hash, or the record fails with "Sarvek witnessed a different
  // artifact".
  record.set("sarvek", *v1::ReceiptV1::to_value(fx::receipt_v1_record(hash, false)));

  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, "acme-corp")), hash);
  // The passing case is not enough: an attestation with no bound tenant accepts any tenant, as the
  // legacy test shows. Only this refusal proves that the tenant was read from the array.
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, "other-corp")), "invalid tenant binding");
  // And the witness's log is then checked for the attestation's own tenant.
  json::Value minted = fx::receipt_record_v3_minted();
  minted.set("attestation", attestation);
  EXPECT_EQ(outcome(integrity(record_of(minted), std::nullopt, "other-corp")), "invalid tenant binding");
}

// Starts from a record with two faults, a witness over another attestation and evidence without a
// commitment, and removes them one by one to show which is reported first.
TEST(Integrity, EvidenceAfterWitnessAndLog) {
  json::Value attestation = *fx::receipt_record_v3().find("attestation");
  attestation.erase("evidence_commitment");
  // Signed again so that the missing commitment is the evidence check's concern and not a
  // signature failure.
  attestation = v3_test::signed_again(std::move(attestation));
  json::Value record = fx::receipt_record_v3();
  record.set("attestation", attestation);
  // The witness still names the original attestation: that failure comes first.
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, std::nullopt)), "Sarvek witnessed a different artifact");
  // With the witness gone its check is skipped, and the evidence fault behind it shows.
  record.erase("sarvek");
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, std::nullopt)), "missing private content commitment");
  record.erase("evidence");
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, std::nullopt)), v3_hash(attestation));
}

// A record whose attestation is a legacy attestation: no tenant is bound, the witness names its hash.
TEST(Integrity, LegacyAttestationInARecord) {
  const json::Value legacy = fx::attestation_v2();
  // The whole value is hashed, signature included, unlike the v3 hash, which covers the signing
  // bytes only.
  const std::string hash = crypto::sha256_hex(*crypto::canonical_json(legacy));
  json::Value record = fx::receipt_record_v3();
  record.set("attestation", legacy);
  record.set("sarvek", *v1::ReceiptV1::to_value(fx::receipt_v1_record(hash, false)));
  // A legacy attestation commits to no private evidence, so evidence left in the record would fail
  // it, as the last check here shows.
  record.erase("evidence");
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, "any-tenant")), hash);
  record.set("evidence", *fx::receipt_record_v3().find("evidence"));
  EXPECT_EQ(outcome(integrity(record_of(record), std::nullopt, std::nullopt)), "missing private content commitment");
}

}  // namespace
}  // namespace varnel::receipt_record
