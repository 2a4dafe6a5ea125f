// Legacy attestations: reading and the declared written form, the exact signed and hashed bytes, and
// every verification failure.

#include "attestation/attestation_v2.h"

#include <gtest/gtest.h>

#include "platform/base64.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::attestation_v2 {
namespace {

using test_support::key_from;
using test_support::message_of;
using test_support::parse;

// Written form of a value read as an attestation, as compact text, or the reading message.
std::string written(std::string_view input) {
  // Goes through the parser, the reader and the writer in turn, so a comparison with the result
  // covers what was accepted and how it is written back.
  auto a = Attestation::read_from_value(parse(input));
  // A failure comes back as ordinary text, so a test expecting JSON shows the message in its diff
  // instead of dereferencing an empty result.
  if (!a) return a.error();
  auto v = Attestation::to_value(*a);
  return v ? json::write_compact(*v) : v.error();
}

// The canonical control-plane results below and their digest.
const std::string kCprCanonical = R"({"a":[true,null],"b":1})";
// Must stay below kCprCanonical: both are initialised at run time in the order they are defined,
// and the digest needs the finished text.
const std::string kCprHash = crypto::sha256_hex(kCprCanonical);

// A minimal attestation in declared order: the twelve required members.
std::string minimal(std::string_view public_key = "") {
  // The control-plane results are written with "b" before "a", unlike the canonical text that was
  // hashed, so cpr_hash matches only if verification sorts the members first. The key is empty by
  // default because signing fills it in.
  return R"({"schema_version":"2.0.0","id":"att-1","operation_id":"op-1","operation_sequence":"7",)"
         R"("service_id":"svc","operation_type":"attest:x","timestamp_ns":"1700000000000000000",)"
         R"("evidence_hash":"e","cpr_hash":")" +
         kCprHash +
         R"(","control_plane_results":{"b":1,"a":[true,null]},)"
         R"("sampling_decision":{"level":"L1","sample_value":"42","prf_tag":"ab"},"public_key":")" +
         std::string(public_key) + R"("})";
}

// The same with `tags` written in place, as the writer gives it.
std::string minimal_written() {
  std::string s = minimal();
  // An absent `tags` reads as an empty map and is written as one, between sampling_decision and
  // public_key. The other absent members are not written at all.
  s.insert(s.find(R"(,"public_key")"), R"(,"tags":{})");
  return s;
}

Attestation read(std::string_view text) {
  // EXPECT is used because ASSERT cannot return from a function that gives a value. On failure the
  // test is marked and goes on with a default record.
  auto a = Attestation::read_from_value(parse(text));
  EXPECT_TRUE(a.has_value()) << (a ? "" : a.error());
  return a ? std::move(*a) : Attestation{};
}

TEST(Attestation, SignsTheCanonicalWrittenFormAndHashesItWithTheSignature) {
  const crypto::SigningKey key = key_from(7);
  const std::string pk = base64::encode(crypto::as_chars(key.public_key()));
  // The record starts at version 2.0.0 with an empty key and no signature; signing has to set all
  // three, which the next checks confirm.
  Attestation a = read(minimal());
  ASSERT_TRUE(a.sign_at_schema_version(key, kSigningSchemaVersion));
  EXPECT_EQ(a.schema_version, "2.3.0");
  EXPECT_EQ(a.public_key, pk);
  ASSERT_TRUE(a.signature.has_value());
  // An Ed25519 signature has 64 bytes; padded base64 turns each started group of three into four
  // characters, so 22 groups give 88.
  EXPECT_EQ(a.signature->size(), 88u);

  // Sorted members, decimal strings, `tags` present though never given, no `signature`, no prefix.
  const std::string expected =
      R"({"control_plane_results":{"a":[true,null],"b":1},"cpr_hash":")" + kCprHash +
      R"(","evidence_hash":"e","id":"att-1","operation_id":"op-1","operation_sequence":"7",)"
      R"("operation_type":"attest:x","public_key":")" +
      pk +
      R"(","sampling_decision":{"level":"L1","prf_tag":"ab","sample_value":"42"},"schema_version":"2.3.0",)"
      R"("service_id":"svc","tags":{},"timestamp_ns":"1700000000000000000"})";
  // The expected text is spelt out by hand, so a change in member order, number form or escaping
  // is caught here, where a round trip through the same code would hide it.
  EXPECT_EQ(*a.signable_bytes(), expected);
  const crypto::VerifyingKey vk = *crypto::VerifyingKey::from_bytes(crypto::as_chars(key.public_key()));
  // Checks the signature against the handwritten text directly with the crypto library, so signing
  // and verifying cannot agree on a wrong preimage unnoticed.
  EXPECT_TRUE(crypto::ed25519_verify(vk, expected, *base64::decode(*a.signature)));
  EXPECT_EQ(message_of(a.verify()), "<ok>");

  std::string with_signature = expected;
  // Canonical order puts "signature" after "service_id" and before "tags", so it is inserted just
  // there. The hash covers this longer text, while the signature covers the text without it.
  with_signature.insert(with_signature.find(R"(,"tags")"), R"(,"signature":")" + *a.signature + "\"");
  EXPECT_EQ(*a.attestation_hash(), crypto::sha256_hex(with_signature));

  // Unsigned and signed differ in hash, not in signable bytes.
  Attestation unsigned_copy = a;
  // Only the signature goes; the key and version stay, since both are part of the signable bytes.
  unsigned_copy.signature.reset();
  EXPECT_EQ(*unsigned_copy.signable_bytes(), expected);
  // With no signature to include, the hashed text and the signable text are the same.
  EXPECT_EQ(*unsigned_copy.attestation_hash(), crypto::sha256_hex(expected));

  // The signed record read back from its written form, reordered and re-spaced, still verifies.
  const json::Value form = *Attestation::to_value(a);
  json::Object reversed = form.as_object();
  // Reverses the top-level members only; nested objects keep their order. Pretty printing then
  // changes the white space, so the signature can hold only if verification builds the canonical
  // text afresh.
  std::reverse(reversed.begin(), reversed.end());
  const Attestation again = read(json::write_pretty(json::Value::object(std::move(reversed))));
  EXPECT_EQ(message_of(again.verify()), "<ok>");
  EXPECT_EQ(*again.attestation_hash(), *a.attestation_hash());
}

TEST(Attestation, ReadingNormalisesToTheDeclaredWrittenForm) {
  const std::string declared = minimal_written();
  EXPECT_EQ(written(minimal()), declared);

  // Integer counters, "+" and leading zeros, nulls for absent members, members in another order.
  EXPECT_EQ(written(R"({"public_key":"","supersedes":null,"evidence":null,"review":null,)"
                    R"("network_attestation":null,"signature":null,"epoch":null,"revision_id":null,)"
                    R"("sampling_decision":{"prf_tag":"ab","sample_value":42,"level":"L1"},)"
                    R"("control_plane_results":{"b":1,"a":[true,null]},"cpr_hash":")" +
                    kCprHash +
                    R"(","evidence_hash":"e","timestamp_ns":1700000000000000000,"operation_type":"attest:x",)"
                    R"("service_id":"svc","operation_sequence":"+007","operation_id":"op-1","id":"att-1",)"
                    R"("schema_version":"2.0.0"})"),
            declared);
  // A bare integer, a plain string, a leading plus and leading zeros must all come out as the
  // string "7"; otherwise equal records would sign and hash differently.
  for (const char* seq : {"7", "\"7\"", "\"+7\"", "\"007\""}) {
    std::string doc = minimal();
    // The search includes the quotes, so it finds the operation_sequence value and not the 7
    // inside the timestamp. The replaced length of 3 is the digit and its two quotes.
    doc.replace(doc.find(R"("7")"), 3, seq);
    EXPECT_EQ(written(doc), declared) << seq;
  }

  // The positional form: 31 elements, null at every absent position.
  const std::string array =
      R"(["2.0.0","att-1","op-1",7,"svc","attest:x","1700000000000000000","e",")" + kCprHash +
      R"(",null,{"b":1,"a":[true,null]},null,null,["L1",42,"ab"],{},null,null,null,null,null,null,null,null,null,)"
      R"(null,null,null,null,null,"",null])";
  // The nested sampling decision is given by position too, so this also covers the array form
  // inside the array form. The empty string near the end is the public key at position 29, and the
  // last null is the signature.
  EXPECT_EQ(written(array), declared);

  // Parts: numbers in their shortest form (an infinity as null), u64 as strings, tags sorted by name,
  // evidence data null kept.
  std::string parts = minimal();
  // The inserted members mix forms on purpose: evidence is an object out of declared order, while
  // review and network_attestation are arrays. The probabilities 5e-1 and 0.50e0 must both be
  // written as 0.5, and 1e400 exceeds a double, becomes infinity and is written as null.
  parts.insert(parts.find(R"(,"public_key")"),
               R"(,"evidence":{"data":null,"sample_probability":5e-1},)"
               R"("review":[0.50e0,[],1e400,"r","why"],)"
               R"("network_attestation":["varnel.netatt-ref.v1","h","p",42],"tags":{"z":1,"a":{"k":[]}})");
  std::string parts_written = declared;
  // Although given after sampling_decision, evidence and review are written before it, at their
  // declared places.
  parts_written.insert(parts_written.find(R"(,"sampling_decision")"),
                       R"(,"evidence":{"sample_probability":0.5,"data":null},)"
                       R"("review":{"sample_probability":0.5,"judge_ids":[],"conformity_score":null,)"
                       R"("recommendation":"r","rationale":"why"})");
  // The 10 characters replaced are the comma, the quoted name, the colon and the empty braces.
  // Network attestation follows tags in declared order, and its bare 42 becomes a string.
  parts_written.replace(parts_written.find(R"(,"tags":{})"), 10,
                        R"(,"tags":{"a":{"k":[]},"z":1},)"
                        R"("network_attestation":{"schema":"varnel.netatt-ref.v1","network_state_hash":"h",)"
                        R"("posture":"p","heartbeat_epoch":"42"})");
  EXPECT_EQ(written(parts), parts_written);

  // 128-bit timestamps keep every digit; tags absent and empty sign and hash alike.
  std::string wide = minimal();
  // The new value is 2 to the power 128 minus 1, the largest a u128 holds; a path through a double
  // or a 64-bit integer would lose digits.
  wide.replace(wide.find("1700000000000000000"), 19, "340282366920938463463374607431768211455");
  EXPECT_NE(written(wide).find(R"("timestamp_ns":"340282366920938463463374607431768211455")"), std::string::npos);
  EXPECT_EQ(*read(minimal_written()).attestation_hash(), *read(minimal()).attestation_hash());

  std::string null_results = minimal();
  // Here null is a value of its own. Unlike a null optional member, which disappears from the
  // written form, null control-plane results must be written out.
  null_results.replace(null_results.find(R"({"b":1,"a":[true,null]})"), 23, "null");
  EXPECT_NE(written(null_results).find(R"("control_plane_results":null,)"), std::string::npos);
}

TEST(Attestation, ReadingMessages) {
  const std::string base = minimal();
  const auto with = [&](std::string_view member) {  // a member the base does not have
    // Inserting right after the opening brace makes the new member the first one read, so its
    // fault is met before the rest of the record.
    std::string s = base;
    return s.insert(1, std::string(member) + ",");
  };
  const auto replacing = [&](std::string_view from, std::string_view to) {
    std::string s = base;
    // Changes the first occurrence only. If `from` is not in the base, find gives npos and replace
    // throws, so a stale case fails loudly instead of testing an unchanged record.
    return s.replace(s.find(from), from.size(), to);
  };
  const auto array_of = [](std::size_t n) {
    std::string s = "[";
    const std::string_view head[] = {"\"2.0\"", "\"i\"", "\"o\"", "1",  "\"s\"", "\"t\"", "\"2\"",
                                     "\"e\"",   "\"c\"", "null",  "{}", "null",  "null",  R"(["L0","0",""])"};
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) s += ",";
      // Fills position 14, the tags, with an empty map and position 29, the public key, with an
      // empty string; the optional places after 13 get null. Any array cut from this sequence has
      // valid elements, so its length is the only possible fault.
      s += i < 14 ? std::string(head[i]) : i == 14 ? "{}" : i == 29 ? "\"\"" : "null";
    }
    return s + "]";
  };
  const std::string all_names =
      "one of `schema_version`, `id`, `operation_id`, `operation_sequence`, `service_id`, `operation_type`, "
      "`timestamp_ns`, `evidence_hash`, `cpr_hash`, `supersedes`, `control_plane_results`, `evidence`, `review`, "
      "`sampling_decision`, `tags`, `network_attestation`, `epoch_id`, `logical_operation_key`, `charter_hash`, "
      "`epoch`, `canary_cohort`, `enclave_id`, `verdict`, `clock_source`, `snapshot_hash`, `judge_snapshot_hash`, "
      "`revision_id`, `config_revision_sha256`, `activation_bundle_sha256`, `public_key`, `signature`";
  const struct {
    // Faults are reported in reading order. {"epoch":5,"foo":1} fails on the type of epoch before
    // foo is seen, and missing members are looked for only after those present were read, which is
    // why a review with a bad judge_ids does not complain of its missing probability. In arrays
    // the number given is the first position that had to be there: lengths 14 and 20 both report
    // 29, the public key, because positions 14 to 28 may be left out.
    std::string input, message;
  } cases[] = {
      {R"("x")", R"(invalid type: string "x", expected struct Attestation)"},
      {"{}", "missing field `schema_version`"},
      {replacing(R"(,"public_key":"")", ""), "missing field `public_key`"},
      {R"({"foo":1})", "unknown field `foo`, expected " + all_names},
      {R"({"epoch":5,"foo":1})", "invalid type: number, expected a string"},
      {replacing(R"("public_key":"")", R"("public_key":null)"), "invalid type: null, expected a string"},
      {with(R"("tags":null)"), "invalid type: null, expected a map"},
      {replacing(R"("7")", "-1"), "expected non-negative u64"},
      {replacing(R"("7")", R"("-1")"), "invalid digit found in string"},
      {replacing(R"("7")", R"("")"), "cannot parse integer from empty string"},
      {replacing(R"("7")", R"("18446744073709551616")"), "number too large to fit in target type"},
      {replacing(R"("1700000000000000000")", "null"),
       "invalid type: null, expected a u128 decimal string or JSON integer"},
      {replacing(R"({"level":"L1","sample_value":"42","prf_tag":"ab"})", "null"),
       "invalid type: null, expected struct SamplingDecisionRecord"},
      {replacing(R"("42")", "-1"), "expected non-negative u64"},
      {with(R"("review":{})"), "missing field `sample_probability`"},
      {with(R"("review":{"sample_probability":1,"judge_ids":[],"conformity_score":1,"rationale":""})"),
       "missing field `recommendation`"},
      {with(R"("review":{"sample_probability":"0.5"})"), R"(invalid type: string "0.5", expected f64)"},
      {with(R"("review":{"judge_ids":"x"})"), R"(invalid type: string "x", expected a sequence)"},
      {with(R"("evidence":{"sample_probability":1,"x":1})"),
       "unknown field `x`, expected `sample_probability` or `data`"},
      {with(R"("evidence":{"sample_probability":"w","x":1})"), R"(invalid type: string "w", expected f64)"},
      {with(R"("network_attestation":["s","h","p"])"), "invalid length 3, expected struct NetattRef with 4 elements"},
      {with(R"("network_attestation":["s","h","p","1",5])"), "invalid length 5, expected fewer elements in array"},
      {array_of(5), "invalid length 5, expected struct Attestation with 31 elements"},
      // Positions 9, 11 and 12 hold optional members, yet must be there like every position up to 13.
      {array_of(9), "invalid length 9, expected struct Attestation with 31 elements"},
      {array_of(11), "invalid length 11, expected struct Attestation with 31 elements"},
      {array_of(12), "invalid length 12, expected struct Attestation with 31 elements"},
      {array_of(14), "invalid length 29, expected struct Attestation with 31 elements"},
      {array_of(20), "invalid length 29, expected struct Attestation with 31 elements"},
      {array_of(30), "invalid length 30, expected struct Attestation with 31 elements"},
      {array_of(32), "invalid length 32, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto a = Attestation::read_from_value(parse(c.input));
    // Stops the test here, since error() must not be called on a result that holds a value.
    ASSERT_FALSE(a.has_value()) << c.input;
    EXPECT_EQ(a.error(), c.message) << c.input;
  }
  // The full 31 elements are accepted, which shows that the rejected arrays above failed for their
  // length and not for an element.
  EXPECT_TRUE(Attestation::read_from_value(parse(array_of(31))).has_value());
}

TEST(Attestation, VerificationStepsAndTheirMessages) {
  const crypto::SigningKey key = key_from(7);
  // One signed record serves as the base for everything below; each check alters a copy, so their
  // order does not matter.
  Attestation signed_att = read(minimal());
  ASSERT_TRUE(signed_att.sign_at_schema_version(key, kSigningSchemaVersion));
  const std::string lower = kCprHash;
  std::string upper = lower;
  // Changes only the case of the hex letters, so the digest still means the same bytes but differs
  // as text.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));

  // Each case changes a copy of the signed record and, when `resign_at` is set, signs it again.
  using Mutation = void (*)(Attestation&);
  const std::string lineage = "incomplete Charter enforcement lineage: ";
  const std::string contract = " \u2014 the three are co-present by contract (ADR-0076)";
  const struct {
    const char* name;
    Mutation mutate;
    // Null keeps the old signature, for faults that are found before or by the signature check. A
    // version text signs the altered record again, replacing its schema_version, so that the
    // checks after the signature can be reached.
    const char* resign_at;
    std::string message;
  } cases[] = {
      {"version 2.", [](Attestation&) {}, "2.", "<ok>"},
      {"version 2", [](Attestation& a) { a.schema_version = "2"; }, nullptr,
       "unsupported attestation schema_version 2"},
      {"version empty", [](Attestation& a) { a.schema_version = ""; }, nullptr,
       "unsupported attestation schema_version "},
      {"version 20.1", [](Attestation& a) { a.schema_version = "20.1"; }, nullptr,
       "unsupported attestation schema_version 20.1"},
      {"version 3.0.0", [](Attestation& a) { a.schema_version = "3.0.0"; }, nullptr,
       "unsupported attestation schema_version 3.0.0"},
      {"unsigned, key not base64",
       [](Attestation& a) {
         // Two faults at once fix the order: the missing signature is reported, so the undecodable
         // key has not been looked at yet.
         a.signature.reset();
         a.public_key = "!";
       },
       nullptr, "attestation is unsigned"},
      {"unpadded key", [](Attestation& a) { a.public_key.pop_back(); }, nullptr, "malformed attestation public_key"},
      {"31-byte key", [](Attestation& a) { a.public_key = base64::encode(std::string(31, 'k')); }, nullptr,
       "malformed attestation public key bytes"},
      {"signature not base64", [](Attestation& a) { a.signature = "!"; }, nullptr, "malformed attestation signature"},
      {"empty signature", [](Attestation& a) { a.signature = ""; }, nullptr, "invalid attestation signature"},
      {"member changed after signing", [](Attestation& a) { a.operation_sequence = 8; }, nullptr,
       "invalid attestation signature"},
      {"signature and cpr_hash both wrong", [](Attestation& a) { a.cpr_hash = "y"; }, nullptr,
       "invalid attestation signature"},
      {"netatt schema with a blank",
       [](Attestation& a) {
         // The comparison is exact. The trailing blank is part of the value, which is why the
         // expected message has two blanks before the unequal sign.
         a.network_attestation = NetattRef{"varnel.netatt-ref.v1 ", "h", "p", 1};
       },
       "2.3.0", "network_attestation schema varnel.netatt-ref.v1  != expected varnel.netatt-ref.v1"},
      {"netatt schema right",
       [](Attestation& a) {
         // Empty hash and posture texts pass, so verification compares only the schema of this
         // member.
         a.network_attestation = NetattRef{"varnel.netatt-ref.v1", "", "", 1};
       },
       "2.3.0", "<ok>"},
      {"lineage, one", [](Attestation& a) { a.revision_id = "r"; }, "2.3.0",
       lineage + "revision_id=true, config_revision_sha256=false, activation_bundle_sha256=false" + contract},
      {"lineage, two",
       [](Attestation& a) {
         a.config_revision_sha256 = "c";
         // An empty string counts as present: the message says true for it. The rule is about
         // whether the three members exist, not what they hold.
         a.activation_bundle_sha256 = "";
       },
       "2.3.0", lineage + "revision_id=false, config_revision_sha256=true, activation_bundle_sha256=true" + contract},
      {"lineage, all three",
       [](Attestation& a) {
         a.revision_id = "";
         a.config_revision_sha256 = "";
         a.activation_bundle_sha256 = "";
       },
       "2.3.0", "<ok>"},
  };
  for (const auto& c : cases) {
    Attestation a = signed_att;
    c.mutate(a);
    if (c.resign_at) {
      // A case that could not be signed would go on to report a signature fault in place of the
      // intended one, so the test stops instead.
      ASSERT_TRUE(a.sign_at_schema_version(key, c.resign_at));
    }
    EXPECT_EQ(message_of(a.verify()), c.message) << c.name;
  }

  // A cpr_hash signed in upper case is checked after the signature.
  Attestation shouting = signed_att;
  shouting.cpr_hash = upper;
  // Signing again makes the signature fit the upper-case text, leaving the digest comparison as
  // the only check that can fail. It compares text, so upper-case hex does not match.
  ASSERT_TRUE(shouting.sign_at_schema_version(key, "2.3.0"));
  EXPECT_EQ(message_of(shouting.verify()), "cpr_hash mismatch: signed " + upper + ", recomputed " + lower);
  Attestation other_results = signed_att;
  other_results.control_plane_results = parse(R"({"a":[true,null],"b":2})");
  ASSERT_TRUE(other_results.sign_at_schema_version(key, "2.3.0"));
  // Only the start is compared, because the digest recomputed from the altered results is not
  // spelt out in this test.
  EXPECT_TRUE(message_of(other_results.verify()).starts_with("cpr_hash mismatch: signed " + lower));

  // A number no double holds cannot be canonicalised: signing, verifying and hashing say so.
  Attestation overflow = signed_att;
  // The parser keeps the number, so the fault appears only when canonical text is needed.
  overflow.control_plane_results = parse(R"({"n":1e400})");
  // The old signature no longer fits this record either, yet the message is about canonicalising:
  // the signable bytes must exist before a signature can be checked against them.
  EXPECT_EQ(overflow.verify().error().message(), "canonicalize attestation");
  EXPECT_EQ(overflow.verify().error().causes().front(),
            "serialization error: NaN and +/-Infinity are not permitted in JSON");
  // Each entry point puts its own words on top of the same cause, so the outer message tells which
  // operation failed.
  EXPECT_EQ(overflow.attestation_hash().error().message(), "canonicalize signed attestation");
  EXPECT_EQ(canonical_hash_hex(overflow.control_plane_results).error().message(), "canonicalize value");
  const auto failed_sign = overflow.sign_at_schema_version(key, "2.4.0");
  EXPECT_EQ(failed_sign.error().message(), "canonicalize attestation");
  // A failed signing still alters the record: the new version is already set and the former
  // signature is gone. A caller that needs the earlier state has to sign a copy.
  EXPECT_EQ(overflow.schema_version, "2.4.0");
  EXPECT_FALSE(overflow.signature.has_value());

  // Canonicalising sorts "a" before "b", drops the blanks and writes 1.0 as 1, which gives exactly
  // the text of kCprCanonical and so its digest.
  EXPECT_EQ(*canonical_hash_hex(parse(R"({ "b" : 1.0, "a" : [true, null] })")), kCprHash);
}

}  // namespace
}  // namespace varnel::attestation_v2
