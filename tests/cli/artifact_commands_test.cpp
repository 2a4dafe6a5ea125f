// verify --key (the keyed road), verify-chain and hash --artifact, run as a caller runs them on signed
// artifacts of every kind made in the tests.

#include <gtest/gtest.h>

#include "artifacts/artifact_fixtures.h"
#include "cli/run_program.h"
#include "platform/json/writer.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli::testing {
namespace {

namespace fx = artifact_test;
using v3_test::edited;
using v3_test::removed;

// Wraps plain text as a JSON string value, the form `edited` takes for a replacement and `set` for
// a new member.
json::Value text(std::string_view s) { return json::Value::string(std::string(s)); }
std::string doc(const json::Value& v) { return json::write_compact(v); }
// The whole standard output of a keyed verification, line feed included, so tests can compare it
// for equality. For example `line("policy_document", false, "invalid_hash")` gives
// `{"artifact_kind":"policy_document","ok":false,"verify_state":"invalid_hash"}`. The kind and
// verdict are pasted in unescaped, so they must hold no quotes or backslashes.
std::string line(std::string_view kind, bool ok, std::string_view verdict) {
  return R"({"artifact_kind":")" + std::string(kind) + R"(","ok":)" + (ok ? "true" : "false") + R"(,"verify_state":")" +
         std::string(verdict) + "\"}\n";
}
// The standard error of a failed verification, which `verify` and `verify-chain` share. The
// verdict comes before the kind in the message, the reverse of the parameter order:
// `failed("unknown", "invalid_schema")` ends in `invalid_schema (unknown)`.
std::string failed(std::string_view kind, std::string_view verdict) {
  return "Error: verification failed: " + std::string(verdict) + " (" + std::string(kind) + ")\n";
}
// Seed file content: the 32 raw bytes of a fixture key become 64 hex digits and a line feed.
std::string hex_seed(const std::string& seed) { return hex::encode(seed) + "\n"; }

// Holds the key files and the pinned manifest the commands read. Members are initialised in
// declaration order, so `dir` must stay first, as the seeds and the manifest are written into it,
// and `manifest_bytes` must stay ahead of `manifest` and `pin`. GoogleTest builds a new fixture
// object for each test, so files from one test do not reach the next.
class ArtifactCommands : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string signer_seed = dir.write("signer.seed", hex_seed(v3_test::kSignerSeed));
  // 64 hex digits make a well-formed 32-byte seed that is not the signer's, so a run with it gets
  // past reading the key and fails on the signature instead.
  const std::string other_seed = dir.write("other.seed", std::string(64, '7') + "\n");
  // A manifest of the fixture keys, signed by a key of its own, and its pin.
  const std::string manifest_bytes = *trust_anchor_build::stable_manifest_bytes(*trust_anchor_build::build_from_seeds(
      test_support::key_from(1), fx::signer(), fx::witness(), true, std::nullopt, {}, std::nullopt));
  const std::string manifest = dir.write("anchors.json", manifest_bytes);
  // Taken over the same string that was written to `anchors.json`. A change to how the manifest is
  // made therefore moves the file and its pin together.
  const std::string pin = crypto::sha256_hex(manifest_bytes);

  // Runs `verify --key` with the artifact on standard input and `extra` appended after the key. A
  // null `seed` stands for `signer_seed`; it is a pointer because a default argument cannot name a
  // non-static member.
  RunResult verify_keyed(const json::Value& artifact, std::vector<std::string> extra = {},
                         const std::string* seed = nullptr) {
    std::vector<std::string> args = {"verify", "--key", seed != nullptr ? *seed : signer_seed};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(args, doc(artifact));
  }
};

// The keyed road's three kinds verify, with and without a pinned manifest; intent declarations and
// policy documents with the key given.
TEST_F(ArtifactCommands, KeyedRoadVerifies) {
  // clang-format off
  const struct {
    json::Value artifact;
    // Used twice: as the `artifact_kind` expected in the output and as the label of a failed
    // check.
    std::string kind;
  } cases[] = {
      {fx::generic_envelope(), "generic_envelope"},
      {fx::intent_declaration(), "intent_declaration"},
      {fx::policy_document(), "policy_document"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Three option sets: none, a manifest with its matching pin, and a pin alone. The last passes
    // although "anything" is no digest, so without `--trust-anchors` the pin has no effect here.
    // Their sizes 0, 4 and 2 tell them apart in a failure message.
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {}, {"--trust-anchors", manifest, "--anchor-sha256", pin}, {"--anchor-sha256", "anything"}}) {
      const RunResult r = verify_keyed(c.artifact, extra);
      // The verdict stays `verified_local_only` even with the pinned manifest: on this road the
      // anchors do not raise it.
      EXPECT_EQ(r.out, line(c.kind, true, "verified_local_only")) << c.kind << " " << extra.size();
      EXPECT_EQ(r.err, "") << c.kind;
      EXPECT_EQ(r.status, 0) << c.kind;
    }
  }
  // The expected root, from `artifact_id`.
  const RunResult rooted = verify_keyed(fx::generic_envelope(), {"--root", "run-7"});
  // The line is the same as without `--root`. A matching root is accepted silently, unlike in
  // `verify-chain`, which prints it.
  EXPECT_EQ(rooted.out, line("generic_envelope", true, "verified_local_only"));
}

// Table rows stay on the keyed road; the runs after the table leave it or lack a readable seed.
// For a policy document the verdict shows the order of checks: a changed rule stops at
// `invalid_hash`, while another key leaves the hash intact and so gets as far as
// `invalid_signature`.
TEST_F(ArtifactCommands, KeyedRoadFaults) {
  // The good artifacts are const and `edited` returns a changed value, so they are still intact
  // for the runs after the table.
  const json::Value intent = fx::intent_declaration();
  const json::Value policy = fx::policy_document();
  const json::Value generic = fx::generic_envelope();
  // clang-format off
  const struct {
    std::string what;
    json::Value artifact;
    std::vector<std::string> extra;
    // True runs the row with `other_seed` in place of the signer's seed.
    bool other_key;
    // Both are compared whole. A failing verdict fills the two streams, but a wrong root or pin
    // ends the run with an error alone, so `out` is empty in those rows.
    std::string out, err;
    int status;
  } cases[] = {
      {"intent, another key", intent, {}, true, line("intent_declaration", false, "invalid_signature"),
       failed("intent_declaration", "invalid_signature"), 1},
      {"intent, changed byte", edited(intent, {{"intent", text("summarize")}}), {}, false,
       line("intent_declaration", false, "invalid_signature"), failed("intent_declaration", "invalid_signature"), 1},
      {"intent, no signature", edited(intent, {{"signature", removed}}), {}, false,
       line("intent_declaration", false, "invalid_schema"), failed("intent_declaration", "invalid_schema"), 1},
      {"policy, changed rule", edited(policy, {{"rules.0.allow", text("write")}}), {}, false,
       line("policy_document", false, "invalid_hash"), failed("policy_document", "invalid_hash"), 1},
      {"policy, another key", policy, {}, true, line("policy_document", false, "invalid_signature"),
       failed("policy_document", "invalid_signature"), 1},
      // A failing verdict is reported, not the root.
      {"failing verdict, wrong root", intent, {"--root", "nope"}, true,
       line("intent_declaration", false, "invalid_signature"), failed("intent_declaration", "invalid_signature"), 1},
      {"wrong root", generic, {"--root", "run-8"}, false, "", "Error: root artifact id mismatch\n", 1},
      {"pin of another manifest", generic, {"--trust-anchors", manifest, "--anchor-sha256", std::string(64, '0')}, false,
       "",
       "Error: trust-anchor manifest " + manifest + " digest pin mismatch: expected " + std::string(64, '0') +
           ", got " + pin + "\n",
       1},
  };
  // clang-format on
  for (const auto& c : cases) {
    const RunResult r = verify_keyed(c.artifact, c.extra, c.other_key ? &other_seed : nullptr);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // Input that is not JSON takes the report road too.
  const RunResult not_json = run_program({"verify", "--key", signer_seed}, "{");
  // Only the beginning is compared, as a `report` object follows where the keyed road has
  // `verify_state`; `line` cannot build this output.
  EXPECT_TRUE(not_json.out.starts_with(R"({"artifact_kind":"unknown","ok":false,"report":{)")) << not_json.out;
  EXPECT_EQ(not_json.err, failed("unknown", "invalid_schema"));
  EXPECT_EQ(not_json.status, 1);
  // A generic envelope that fails is no longer recognised as one, and a v3 attestation is of no keyed
  // kind: both take the report road, where the key plays no part.
  const RunResult changed = verify_keyed(edited(generic, {{"kind", text("import")}}), {});
  EXPECT_TRUE(changed.out.starts_with(R"({"artifact_kind":"unknown","ok":false,"report":{)")) << changed.out;
  EXPECT_EQ(changed.err, failed("unknown", "invalid_schema"));
  EXPECT_EQ(changed.status, 1);
  const RunResult v3 = verify_keyed(fx::attestation_v3(), {});
  EXPECT_TRUE(v3.out.starts_with(R"({"artifact_kind":"attestation_v3","ok":true,"report":{)")) << v3.out;
  EXPECT_EQ(v3.err, "");
  EXPECT_EQ(v3.status, 0);
  // The seed is read only for the two fingerprint-signed kinds.
  const RunResult no_seed = run_program({"verify", "--key", dir.file("missing.seed")}, doc(generic));
  // `missing.seed` was never written, so this success shows that the key path was not opened.
  EXPECT_EQ(no_seed.out, line("generic_envelope", true, "verified_local_only"));
  const RunResult unreadable_seed = run_program({"verify", "--key", dir.file("missing.seed")}, doc(intent));
  // With the intent declaration the same missing file ends the run before there is a verdict, so
  // not even a failing line is printed.
  EXPECT_EQ(unreadable_seed.out, "");
  EXPECT_TRUE(unreadable_seed.err.starts_with("Error: reading key ")) << unreadable_seed.err;
  EXPECT_EQ(unreadable_seed.status, 1);
}

// verify-chain verifies every kind without trust anchors and prints the identifier and root.
TEST_F(ArtifactCommands, VerifyChainOfEveryKind) {
  // clang-format off
  const struct {
    json::Value artifact;
    // Raw JSON text pasted into the expected line, so a string carries its own quotes: `"run-7"`
    // is quoted, while `null` stands bare for an artifact that yields no identifier.
    std::string id;
  } cases[] = {
      {fx::l0_envelope(), "null"},
      {fx::l2_envelope(), "null"},
      {fx::receipt_v1(), "null"},
      {fx::sarvek_receipt(), "null"},
      {fx::attestation_v2(), R"("att-1")"},
      {fx::attestation_v3(), "\"" + fx::attestation_v3().find("id")->as_string() + "\""},
      {fx::receipt_record_v3(), "null"},
      {fx::receipt_record_v3_minted(), "null"},
      {fx::generic_envelope(), R"("run-7")"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Here the artifact is read from a file, and `a.json` is written anew for each case. The run
    // after the loop covers standard input, named by `-`.
    const RunResult r = run_program({"verify-chain", dir.write("a.json", doc(c.artifact))});
    EXPECT_EQ(r.out, R"({"artifact_id":)" + c.id +
                         R"(,"ok":true,"root":null})"
                         "\n")
        << doc(c.artifact);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The given root equals the identifier, so it is echoed as `root`; the runs above, without
  // `--root`, print null there.
  const RunResult rooted = run_program({"verify-chain", "-", "--root", "att-1"}, doc(fx::attestation_v2()));
  EXPECT_EQ(rooted.out, R"({"artifact_id":"att-1","ok":true,"root":"att-1"})"
                        "\n");
}

// A fault leaves standard output empty, where `verify` prints a line with `ok` false. The verdict
// in each row tells which check stopped the run, so an edit must break only the thing its row
// names. The intent declaration is unedited: it ends as `incomplete_proof` because this command is
// given no key.
TEST_F(ArtifactCommands, VerifyChainFaults) {
  // clang-format off
  const struct {
    std::string what;
    json::Value artifact;
    // Options placed after the path; only the wrong-root row has them.
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {"l0, changed byte", edited(fx::l0_envelope(), {{"operation_id", text("op-2")}}), {},
       failed("l0_envelope_v1", "invalid_signature")},
      {"receipt, changed byte", edited(fx::receipt_v1(), {{"mono_counter", text("1")}}), {},
       failed("receipt_v1", "invalid_signature")},
      {"receipt, proofs without current head", edited(fx::receipt_v1(), {{"transparency_proofs.sth_curr", removed}}), {},
       failed("receipt_v1", "incomplete_proof")},
      {"sarvek, attestation changed", edited(fx::sarvek_receipt(), {{"attestation.service_id", text("x")}}), {},
       failed("sarvek_receipt_v2", "invalid_signature")},
      {"attestation v2, unsigned", edited(fx::attestation_v2(), {{"signature", removed}}), {},
       failed("attestation_v2", "incomplete_proof")},
      {"attestation v3, changed byte", edited(fx::attestation_v3(), {{"operation_id", text("op-x")}}), {},
       failed("attestation_v3", "invalid_signature")},
      {"record, consistency without witness", edited(fx::receipt_record_v3_minted(), {{"sarvek", removed}}), {},
       failed("receipt_record_v3", "invalid_hash")},
      {"record, unreadable", edited(fx::receipt_record_v3(), {{"extra", json::Value()}}), {},
       failed("receipt_record_v3", "invalid_schema")},
      {"intent declaration", fx::intent_declaration(), {}, failed("intent_declaration", "incomplete_proof")},
      {"not an object", json::Value::array(), {}, failed("unknown", "unknown")},
      {"wrong root", fx::generic_envelope(), {"--root", "run-8"}, "Error: root artifact id mismatch\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::vector<std::string> args = {"verify-chain", dir.write("a.json", doc(c.artifact))};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_program(args);
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
  }
  // An `artifact_id` that is not a string does not fall back to `id`.
  json::Value numbered = test_support::parse(R"({"artifact_id":7,"id":"7"})");
  // The signature covers just the two members parsed above. It must be made before `signature` and
  // `public_key` are set, or the signed bytes would include them and differ from those verified.
  numbered.set("signature", text(fx::sign_b64(fx::signer(), *crypto::canonical_json(numbered))));
  numbered.set("public_key", text(v3_test::b64_public_key(fx::signer())));
  const std::string path = dir.write("n.json", doc(numbered));
  // The numeric `artifact_id` does not make the artifact invalid; it verifies and its identifier
  // is printed as null.
  EXPECT_EQ(run_program({"verify-chain", path}).out, R"({"artifact_id":null,"ok":true,"root":null})"
                                                     "\n");
  // "7" matches both the text of `id` and the digits of `artifact_id`, yet is refused: neither
  // counts as the identifier.
  const RunResult r = run_program({"verify-chain", path, "--root", "7"});
  EXPECT_EQ(r.err, "Error: root artifact id mismatch\n");
  EXPECT_EQ(r.status, 1);
}

// Checks which digest belongs to which kind, and that a changed artifact gets an error instead of
// a hash. The expected digests come from the library's own functions, so this tests the choice of
// function and the `sha256:` prefix, not the hashing itself.
TEST_F(ArtifactCommands, HashArtifact) {
  const json::Value v3 = fx::attestation_v3();
  // The legacy hash is the SHA-256 of the canonical JSON of the whole attestation, its signature
  // included.
  const json::Value v2 = fx::attestation_v2();
  const json::Value l0 = fx::l0_envelope();
  // clang-format off
  const struct {
    std::string what;
    json::Value artifact;
    // `out` is the full output, while `err` is only the beginning of the message, so a row may
    // leave out what follows. An empty `err` marks a row that must succeed.
    std::string out, err;
  } cases[] = {
      {"v3 attestation", v3, "sha256:" + *attestation_v3::hash(v3) + "\n", ""},
      {"legacy attestation", v2, "sha256:" + crypto::sha256_hex(*crypto::canonical_json(v2)) + "\n", ""},
      {"l0 envelope", l0, "sha256:" + *v1::envelope_wire_hash(l0) + "\n", ""},
      // The receipt's own text, unchanged, behind the prefix.
      {"v1 receipt", fx::receipt_v1(), "sha256:" + fx::kHexA + "\n", ""},
      {"generic envelope", fx::generic_envelope(), "", "Error: unsupported signed artifact\n"},
      {"receipt record", fx::receipt_record_v3(), "", "Error: invalid_schema: unknown field `attestation`"},
      {"legacy attestation, changed byte", edited(v2, {{"service_id", text("x")}}), "",
       "Error: invalid signed artifact\n"},
      {"v3 attestation, changed byte", edited(v3, {{"operation_id", text("op-x")}}), "",
       "Error: signature verification failed\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    const RunResult r = run_program({"hash", "--artifact"}, doc(c.artifact));
    EXPECT_EQ(r.out, c.out) << c.what;
    // `substr` cuts at the end of a shorter text, so a message that is too short fails the
    // comparison instead of throwing.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.what;
    // The expected status follows from the row: 0 when it names no error, otherwise 1.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.what;
  }
}

}  // namespace
}  // namespace varnel::cli::testing
