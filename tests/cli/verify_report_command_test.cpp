// verify without --kind on anything but the three keyed kinds: the verification report, end to end
// through the built program with the signed fixtures, a pinned manifest, an interim key registry, a
// context and a lineage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attestation/v3_fixtures.h"
#include "cli/run_program.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "report/lineage_fixture.h"
#include "report/witnessed_record.h"

namespace varnel::cli::testing {
namespace {

using namespace report_test;

// Feeds artifacts to the `verify` command on standard input and holds its output, diagnostic and
// exit status against expected verdicts. The fixture writes the supporting inputs into a folder of
// its own and builds the arguments; each run's result then goes through `expect_verdict` for the
// verdict and through `check_of` and `fact_of` for single entries of the report. Throughout,
// status 0 means verified, 1 failed, and 2 that something needed for a full answer was unavailable
// or undecided. The constant below is the reason the report gives wherever an input was not
// supplied.
const std::string kPreset = "supporting input not supplied";

// Members are initialized in the order they are declared, and the later ones depend on the
// earlier: `dir` must exist before anything is written into it, and `manifest` before its path and
// its pin. Keep that order when adding a member.
class VerifyReport : public ::testing::Test {
 protected:
  TempDir dir;
  std::string manifest = fixture_manifest();
  std::string manifest_path = dir.write("manifest.json", manifest);
  // The pin is taken over the very string written to manifest.json, so the two match byte for
  // byte.
  std::string pin = crypto::sha256_hex(manifest);
  std::string registry = dir.write("registry.json", registry_bytes(fixture_registry_body()));

  // `verify` on the artifact's text, given on standard input, with these further arguments.
  RunResult verify(const json::Value& artifact, std::vector<std::string> args = {}) {
    return verify_bytes(json::write_compact(artifact), std::move(args));
  }
  // Takes raw text, so a test can send bytes that a `json::Value` could not carry, such as text
  // that is no JSON or an object with a repeated member.
  RunResult verify_bytes(std::string_view bytes, std::vector<std::string> args = {}) {
    // The command's name has to stand before its options. `args` is the function's own copy, so
    // the caller's list stays as it was.
    args.insert(args.begin(), "verify");
    return run_program(args, bytes);
  }
  // Adds to the given arguments a context file holding this value. The file's name is the same at
  // each call, so use the returned arguments before calling again within one test.
  std::vector<std::string> with_context(const json::Value& context, std::vector<std::string> more = {}) {
    more.push_back("--context");
    more.push_back(dir.write("context.json", json::write_compact(context)));
    return more;
  }
  // The full set of inputs for a deployment identity that passes: pinned manifest, key registry
  // and the matching context. Tests that need one of these to differ build their arguments
  // themselves.
  std::vector<std::string> deployment(std::vector<std::string> more = {}) {
    more.insert(more.end(), {"--trust-anchors", manifest_path, "--anchor-sha256", pin, "--key-registry", registry});
    return with_context(fixture_context(), std::move(more));
  }
};

// The report of a run that printed one: its JSON value, or null.
json::Value report_of(const RunResult& r) {
  auto line = json::parse(r.out);
  // A run that ends in a plain error leaves standard output empty, which does not parse; the test
  // of the line comes first so that it is not dereferenced then.
  if (!line || !line->find("report")) return json::Value();
  return *line->find("report");
}

std::string check_of(const json::Value& report, std::string_view name) {
  const json::Value* c = report.find("checks") ? report.find("checks")->find(name) : nullptr;
  if (c == nullptr) return "<none>";
  return c->find("status")->as_string() + ": " + c->find("reason")->as_string();
}

std::string fact_of(const json::Value& report, std::string_view name) {
  const json::Value* f = report.find("facts") ? report.find("facts")->find(name) : nullptr;
  return f == nullptr ? "<none>" : json::write_compact(*f);
}

// The result line's three members besides the report, the status and the diagnostic.
void expect_verdict(const RunResult& r, std::string_view kind, std::string_view state, int status) {
  auto line = json::parse(r.out);
  // Stops the helper before the dereferences below when nothing parseable was printed. It returns
  // from this function only: the calling test goes on.
  ASSERT_TRUE(line) << r.out << r.err;
  // Comparing the JSON text, quotes included, also pins the type: a null or a number cannot pass
  // for the expected string.
  EXPECT_EQ(json::write_compact(*line->find("artifact_kind")), "\"" + std::string(kind) + "\"");
  EXPECT_EQ(json::write_compact(*line->find("verify_state")), "\"" + std::string(state) + "\"");
  // `ok` follows the exit status and not the state: a run that ends with `verified_local_only` and
  // status 2 must say false.
  EXPECT_EQ(line->find("ok")->as_bool(), status == 0);
  // Kind and state are printed twice, on the line and inside the report, and the two copies must
  // agree.
  EXPECT_EQ(*line->find("report")->find("artifact_kind"), *line->find("artifact_kind"));
  EXPECT_EQ(*line->find("report")->find("verify_state"), *line->find("verify_state"));
  EXPECT_EQ(r.status, status);
  // The diagnostic names the state first and the kind in brackets, for status 2 as for status 1; a
  // run with status 0 must leave standard error empty.
  EXPECT_EQ(r.err, status == 0
                       ? std::string()
                       : "Error: verification failed: " + std::string(state) + " (" + std::string(kind) + ")\n");
}

// Pins the output byte for byte, so a check or fact that is added, renamed, reworded or moved
// shows up here. Members stand in name order at each level. Only `signature` is failed: the other
// checks keep the status and reason they have when nothing could be examined.
TEST_F(VerifyReport, BytesThatAreNotJsonGiveTheWholeFixedReport) {
  const std::string kLine =
      R"({"artifact_kind":"unknown","ok":false,"report":{"artifact_kind":"unknown","checks":{)"
      R"("approval_authorization":{"reason":"digest linkage does not establish historical approval authorization","status":"not_checked"},)"
      R"("consistency":{"reason":"supporting input not supplied","status":"unavailable"},)"
      R"("deployment_identity":{"reason":"supporting input not supplied","status":"unavailable"},)"
      R"("lineage":{"reason":"supporting input not supplied","status":"unavailable"},)"
      R"("network_measurement":{"reason":"recorded references do not establish runtime measurements","status":"not_checked"},)"
      R"("private_evidence":{"reason":"supporting input not supplied","status":"unavailable"},)"
      R"("sampling":{"reason":"selection verification requires governing sampling rates and policy secret; structural checks are included in signature verification","status":"unavailable"},)"
      R"("signature":{"reason":"invalid or ambiguous artifact JSON","status":"failed"},)"
      R"("witness":{"reason":"supporting input not supplied","status":"unavailable"}},)"
      R"("facts":{"log_position":null,"pellan_operator":null,"sarvek_operator":null,"witness_supplied":false},)"
      R"("outcome":"failed","verify_state":"invalid_schema"},"verify_state":"invalid_schema"})"
      "\n";
  const std::string kErr = "Error: verification failed: invalid_schema (unknown)\n";
  // Not JSON, a repeated member (the general reader would take it), and with a --key that plays no part.
  const std::string seed = dir.write("seed", std::string(64, '1'));
  // All three inputs must give the same bytes: the report says neither what made the text
  // unreadable nor that a key was supplied.
  for (const auto& [bytes, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"not json", {}}, {R"({"a":1,"a":2})", {}}, {"not json", {"--key", seed}}}) {
    const RunResult r = verify_bytes(bytes, args);
    EXPECT_EQ(r.out, kLine) << bytes;
    EXPECT_EQ(r.err, kErr) << bytes;
    EXPECT_EQ(r.status, 1) << bytes;
  }
}

// These inputs are well-formed JSON but no supported artifact. They get the same state and kind as
// unreadable text, so the reason of the `signature` check is what tells the two apart.
TEST_F(VerifyReport, OnlyV3ArtifactsAreAccepted) {
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  json::Value legacy_inner = fixture_file("attestation_v3", "ReceiptRecordV3");
  // Only the attestation inside the record is given an older version. The record around it stays
  // as the fixture has it, so this case shows that the version of the inner part is judged too.
  legacy_inner.find("attestation")->set("schema_version", json::Value::string("2.0.0"));
  // clang-format off
  const json::Value cases[] = {
      *json::parse(R"({"schema_version":"2.3.0","kind":"observation"})"),
      *json::parse(R"({"schema_version":"1.0.0","artifact_type":"varnel.v1.l0_envelope"})"),
      edited(attestation, {{"schema_version", json::Value::string("3.0.1")}}),
      legacy_inner,
      *json::parse(R"({"schema_version":"3.0.0","attestation":[]})"),
      *json::parse("[]"),
  };
  // clang-format on
  for (const json::Value& artifact : cases) {
    const RunResult r = verify(artifact);
    expect_verdict(r, "unknown", "invalid_schema", 1);
    EXPECT_EQ(check_of(report_of(r), "signature"),
              "failed: unsupported artifact format; V3 receipts are the first customer format")
        << json::write_compact(artifact);
    // The key fact is left out for a refused artifact, not set to null.
    EXPECT_EQ(fact_of(report_of(r), "tovrin_public_key"), "<none>");
  }
}

// With no further input the signature is checked against the key the attestation carries, which
// says nothing about who holds that key; hence the local state, though the run succeeds. The later
// steps change one thing at a time: the expected hash, a signed member, the root.
TEST_F(VerifyReport, AttestationVerifiedAgainstItsOwnKeyIsLocalOnly) {
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  const RunResult r = verify(attestation);
  expect_verdict(r, "attestation_v3", "verified_local_only", 0);
  const json::Value report = report_of(r);
  EXPECT_EQ(json::write_compact(*report.find("outcome")), R"("verified")");
  EXPECT_EQ(check_of(report, "signature"), "passed: recognized signed artifact and content verified");
  EXPECT_EQ(check_of(report, "witness"), "not_present: signed by the Pellan only");
  // An input that was never supplied leaves its check unavailable without spoiling the run: the
  // status above is still 0.
  EXPECT_EQ(check_of(report, "deployment_identity"), "unavailable: " + kPreset);
  EXPECT_EQ(fact_of(report, "tovrin_public_key"), "\"" + attestation.find("public_key")->as_string() + "\"");
  EXPECT_EQ(fact_of(report, "pellan_operator"), R"("varnel")");
  // The expected text is the canonical form, since the report orders members by name and the
  // artifact's own order need not be the same.
  EXPECT_EQ(fact_of(report, "sampling"), *json::write_canonical(*attestation.find("sampling_decision")));
  EXPECT_EQ(fact_of(report, "network_reference"), *json::write_canonical(*attestation.find("network_attestation")));
  // Parsing the fact's text strips its quotes; taken raw, the string would be 66 characters long
  // and not 64.
  const std::string hash = json::parse(fact_of(report, "attestation_hash"))->as_string();
  EXPECT_EQ(hash.size(), 64u);

  // The expected hash from the context: the verified hash passes, any other text fails.
  const RunResult expected = verify(attestation, with_context(*json::parse(R"({"expected_hash":")" + hash + "\"}")));
  expect_verdict(expected, "attestation_v3", "verified_local_only", 0);
  const RunResult other = verify(attestation, with_context(*json::parse(R"({"expected_hash":"X"})")));
  // The "X" is not even shaped like a hash, yet the context is accepted and the run ends in a full
  // report with `invalid_hash`, not in a context error.
  expect_verdict(other, "attestation_v3", "invalid_hash", 1);
  EXPECT_EQ(check_of(report_of(other), "signature"), "failed: expected artifact hash mismatch");

  // A changed signed byte.
  const RunResult changed = verify(edited(attestation, {{"policy_id", json::Value::string("other")}}));
  // The edited attestation is sent without being sealed again, so its signature no longer covers
  // its content. Tests that want an edit to get past this check wrap it in `sealed`.
  expect_verdict(changed, "attestation_v3", "invalid_signature", 1);
  EXPECT_EQ(check_of(report_of(changed), "signature"), "failed: signed artifact verification did not succeed");

  // The root is enforced only on success.
  const std::string id = attestation.find("id")->as_string();
  expect_verdict(verify(attestation, {"--root", id}), "attestation_v3", "verified_local_only", 0);
  const RunResult wrong_root = verify(attestation, {"--root", "other"});
  // A wrong root prints no report at all, so `expect_verdict`, which needs a result line, cannot
  // be used here.
  EXPECT_EQ(wrong_root.out, "");
  EXPECT_EQ(wrong_root.err, "Error: root artifact id mismatch\n");
  EXPECT_EQ(wrong_root.status, 1);
}

// A part may be written as an array of its members' values in place of an object, and the verdict
// must not depend on which form was used. Each changed artifact is sealed after the change, as
// otherwise the signature check would decide the run.
TEST_F(VerifyReport, PartsWrittenAsArraysAreJudgedAsObjects) {
  using v3_test::sealed;
  using v3_test::with_part_as_array;
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  const RunResult source_as_array =
      verify(sealed(with_part_as_array<schemas::AttestationV3_SourceUnchecked>(attestation, "source")));
  expect_verdict(source_as_array, "attestation_v3", "verified_local_only", 0);
  EXPECT_EQ(fact_of(report_of(source_as_array), "pellan_operator"), R"("varnel")");

  // A finding whose span starts after its end fails alike in either form.
  const std::string finding = "control_plane_results.controls.2.findings.0";
  // The span runs from 219 to 198, so its start lies after its end. The positions are strings in
  // the artifact, hence the string values here.
  const json::Value inverted = edited(attestation, {{finding + ".byte_start", json::Value::string("219")},
                                                    {finding + ".byte_end", json::Value::string("198")}});
  const RunResult object_form = verify(sealed(inverted));
  // State `unknown` with status 2: the run neither verifies the attestation nor calls it invalid.
  expect_verdict(object_form, "attestation_v3", "unknown", 2);
  const RunResult array_form =
      verify(sealed(with_part_as_array<schemas::ControlPlaneResultsV3_FindingUnchecked>(inverted, finding)));
  // The whole output is compared, not just the verdict, so a reason or fact that differs between
  // the two forms fails as well.
  EXPECT_EQ(array_form.out, object_form.out);
  EXPECT_EQ(array_form.err, object_form.err);
  EXPECT_EQ(array_form.status, object_form.status);
}

// Supplies more from step to step: nothing, then the manifest with a record that lacks its proof,
// then with one that has it, then the whole deployment. Last comes a context that contradicts the
// witness.
TEST_F(VerifyReport, ReceiptRecordWithAWitness) {
  // Nothing to verify the witness with: it stays unverified, and the report can still be verified.
  const RunResult bare = verify(fixture_file("attestation_v3", "ReceiptRecordV3"));
  // The witness is unavailable but the status is 0, because no manifest was given to check it
  // with. The next step supplies one, and the same record then ends with status 2.
  expect_verdict(bare, "receipt_record_v3", "verified_local_only", 0);
  EXPECT_EQ(check_of(report_of(bare), "witness"), "unavailable: " + kPreset);
  EXPECT_EQ(check_of(report_of(bare), "private_evidence"), "unavailable: private evidence commitment key not supplied");
  EXPECT_EQ(fact_of(report_of(bare), "witness_supplied"), "true");
  EXPECT_EQ(check_of(report_of(bare), "witness_integrity"),
            "unavailable: included proof integrity does not establish anchor trust");

  // With the pinned manifest, a bare receipt without its inclusion proof leaves the report incomplete.
  const RunResult unproven = verify(fixture_file("attestation_v3", "ReceiptRecordV3"),
                                    {"--trust-anchors", manifest_path, "--anchor-sha256", pin});
  // The state is the same as in the bare run; only the status and `ok` show that a check which was
  // asked for could not be made.
  expect_verdict(unproven, "receipt_record_v3", "verified_local_only", 2);
  EXPECT_EQ(check_of(report_of(unproven), "witness"), "unavailable: witness inclusion proof is missing");

  // A minted witness against the pinned manifest passes; without the deployment's identity the verdict
  // stays local.
  const json::Value minted = minted_record();
  // The record's witness part, from which the expected facts below are read, so they need no fixed
  // numbers here.
  const json::Value mint = *minted.find("sarvek");
  const RunResult anchored = verify(minted, {"--trust-anchors", manifest_path, "--anchor-sha256", pin});
  expect_verdict(anchored, "receipt_record_v3", "verified_local_only", 0);
  const json::Value report = report_of(anchored);
  EXPECT_EQ(check_of(report, "witness"),
            "passed: exact subject, inclusion proof, signed tree head and eligible anchor verified");
  EXPECT_EQ(check_of(report, "consistency"), "passed: supplied previous head and consistency proof verified");
  // The reason is worded the same as in the bare run, where this check was unavailable; only the
  // status before it differs.
  EXPECT_EQ(check_of(report, "witness_integrity"), "passed: included proof integrity does not establish anchor trust");
  // The position is put together from two places: the leaf index from the inclusion proof and the
  // tree size from the signed tree head.
  EXPECT_EQ(fact_of(report, "log_position"),
            json::write_compact(json::Value::object({{"leaf_index", *mint.find("inclusion_proof")->find("leaf_index")},
                                                     {"tree_size", *mint.find("sth")->find("tree_size")}})));
  EXPECT_EQ(fact_of(report, "witness_public_key"), json::write_compact(*mint.find("receipt")->find("public_key")));
  for (std::string_view f : {"witness_inclusion_checked", "witness_sth_checked", "consistency_checked"}) {
    EXPECT_EQ(fact_of(report, f), "true") << f;
  }

  // The whole deployment: identity and witness both passed make it witnessed.
  const RunResult witnessed = verify(minted, deployment());
  // The attestation test never gets this state even with a full deployment, because a plain
  // attestation has no witness; it takes both checks.
  expect_verdict(witnessed, "receipt_record_v3", "verified_witnessed", 0);
  EXPECT_EQ(check_of(report_of(witnessed), "deployment_identity"),
            "passed: issuer-authenticated scoped key and known history match; receipt time is self-reported and "
            "registry times are records, not measured signing times");

  // A witness for another tenant fails the binding and the anchors' verdict.
  const RunResult other_tenant = verify(minted, {"--trust-anchors", manifest_path, "--anchor-sha256", pin, "--context",
                                                 dir.write("tenant.json", R"({"expected_tenant":"other-corp"})")});
  // The context holds the tenant alone and no registry is given, so it is the witness that the
  // tenant is held against here.
  expect_verdict(other_tenant, "receipt_record_v3", "invalid_trust_anchor", 1);
  EXPECT_EQ(check_of(report_of(other_tenant), "witness"), "failed: witness proof or anchored subject binding failed");
}

// The pin is compared as exact text: the same digest in upper case or with a space before it is
// refused as a failed anchor. A pin with no manifest to apply it to is an incomplete run with
// status 2, not a failure.
TEST_F(VerifyReport, ManifestWithItsPin) {
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  std::string upper = pin;
  // `toupper` is defined only for values an unsigned char can hold (and EOF), so the character is
  // cast before the call.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string state;
    int status;
    std::string identity;
  };
  // clang-format off
  const Case cases[] = {
      {"pinned", {"--trust-anchors", manifest_path, "--anchor-sha256", pin}, "verified_local_only", 0,
       "unavailable: " + kPreset},
      {"pin in upper case", {"--trust-anchors", manifest_path, "--anchor-sha256", upper}, "invalid_trust_anchor", 1,
       "failed: authenticated anchor verification failed"},
      {"pin with a space", {"--trust-anchors", manifest_path, "--anchor-sha256", " " + pin}, "invalid_trust_anchor", 1,
       "failed: authenticated anchor verification failed"},
      {"pin without the manifest", {"--anchor-sha256", pin}, "verified_local_only", 2, "unavailable: " + kPreset},
  };
  // clang-format on
  for (const Case& c : cases) {
    const RunResult r = verify(attestation, c.args);
    // Names the case in failures raised inside `expect_verdict`, whose own lines are the same for
    // every case.
    SCOPED_TRACE(c.what);
    expect_verdict(r, "attestation_v3", c.state, c.status);
    EXPECT_EQ(check_of(report_of(r), "deployment_identity"), c.identity);
  }
}

// The good run comes first and shows the registry's values, version 3 and snapshot end 200. The
// cases then step just past them, with a minimum version of 4 and a time of 201, or change the
// scope, the key's window or the context.
TEST_F(VerifyReport, RegistryScopeAndKeyWindow) {
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  const RunResult r = verify(attestation, deployment());
  // The identity passes, yet the state stays local, since there is no witness beside it.
  expect_verdict(r, "attestation_v3", "verified_local_only", 0);
  // The reported digest is that of the parsed registry in canonical form, not of the file's bytes,
  // so spacing or member order in the file does not enter into it.
  const std::string digest = crypto::sha256_hex(*json::write_canonical(*json::parse(slurp(registry))));
  EXPECT_EQ(
      fact_of(report_of(r), "deployment_identity"),
      R"({"deployment_id":"d1","environment":"prod","later_revocations":"unavailable_offline","registry_sha256":")" +
          digest + R"(","registry_version":3,"snapshot_not_after_ns":"200","tenant_id":"acme-corp"})");

  json::Value late = fixture_registry_body();
  // Moves the start of the key's window past the attestation's own time. Times are strings because
  // a value this large exceeds 2^53, beyond which a double cannot hold every integer.
  late.find("entries")->as_array()[0].set("not_before_ns", json::Value::string("1733913725123456790"));
  // Written under a name of its own, so the other cases still find the unchanged registry.
  const std::string late_registry = dir.write("late.json", registry_bytes(late));
  struct Case {
    std::string what;
    json::Value context;
    std::string registry_file;
    std::string state;
    int status;
    std::string identity;
  };
  // clang-format off
  const Case cases[] = {
      {"high-water mark above the registry", edited(fixture_context(), {{"registry_min_version", json::Value::integer(4)}}),
       registry, "invalid_trust_anchor", 1, "failed: registry version below trusted high-water mark"},
      {"time outside the snapshot", edited(fixture_context(), {{"now_ns", json::Value::string("201")}}), registry,
       "invalid_trust_anchor", 1, "failed: registry snapshot outside validity window"},
      {"key published for another tenant", edited(fixture_context(), {{"expected_tenant", json::Value::string("t9")}}),
       registry, "invalid_trust_anchor", 1, "failed: published key scope differs from expected scope"},
      {"signed before the key's window", fixture_context(), late_registry, "invalid_trust_anchor", 1,
       "failed: receipt timestamp outside known key window"},
      {"no environment", edited(fixture_context(), {{"expected_environment", removed}}), registry,
       "verified_local_only", 2, "unavailable: " + kPreset},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run =
        verify(attestation, with_context(c.context, {"--trust-anchors", manifest_path, "--anchor-sha256", pin,
                                                     "--key-registry", c.registry_file}));
    // Leaving the environment out ends in status 2 with the identity unavailable, whereas a value
    // that contradicts the registry ends in status 1.
    expect_verdict(run, "attestation_v3", c.state, c.status);
    EXPECT_EQ(check_of(report_of(run), "deployment_identity"), c.identity);
  }
}

// Begins with a lineage that passes and keeps its reason as the yardstick for the array forms. It
// then breaks the lineage one link at a time, and last the attestation's own control results.
TEST_F(VerifyReport, ContextWithALineage) {
  const LinkedLineage lineage = linked_lineage();
  const json::Value attestation = lineage_attestation(lineage);
  const auto lineage_check = [&](const json::Value& input) {
    // The context holds the lineage and nothing else, so no other supporting input plays a part in
    // these runs.
    const RunResult r = verify(attestation, with_context(json::Value::object({{"lineage", input}})));
    return std::pair{r, check_of(report_of(r), "lineage")};
  };
  const auto [passed, reason] = lineage_check(lineage.value());
  expect_verdict(passed, "attestation_v3", "verified_local_only", 0);
  EXPECT_EQ(reason, "passed: revision, activation bundle and catalog digest links verified; authorization not checked");
  // The catalog in array form is pinned by its checked digest too.
  EXPECT_EQ(
      lineage_check(edited(lineage.value(), {{"catalog", in_array_form<schemas::ControlCatalogV1>(lineage.catalog)}}))
          .second,
      reason);

  // Kept as JSON text with its quotes, because it is parsed where it is used. It has the length
  // and characters of a digest, so the case fails on the comparison and not on the schema.
  const std::string other_digest = "\"" + std::string(64, 'a') + "\"";
  // A lineage built around a catalog of another version. Only its catalog is put into the good
  // lineage, so that catalog is valid in itself and just the revision's pin disagrees.
  const LinkedLineage other_catalog =
      LinkedLineage::from(edited(lineage.catalog, {{"catalog_version", json::Value::string("9.9.9")}}));
  // clang-format off
  const std::pair<json::Value, std::string> faults[] = {
      {json::Value::object(), "unavailable: missing lineage input"},
      {edited(lineage.value(), {{"revision", json::Value()}}), "failed: invalid revision schema"},
      {edited(lineage.value(), {{"bundle.extra", json::Value()}}), "failed: invalid activation bundle schema"},
      {edited(lineage.value(), {{"catalog", json::Value::integer(1)}}), "failed: invalid control catalog schema"},
      {edited(lineage.value(), {{"bundle.activation_bundle_sha256", *json::parse(other_digest)}}),
       "failed: lineage manifest digest mismatch"},
      {edited(lineage.value(),
              {{"bundle", rehashed_bundle(edited(lineage.bundle, {{"candidate.configuration.revision_id",
                                                                   json::Value::string("cr_other.1")}}))}}),
       "failed: receipt and activation lineage mismatch"},
      {edited(lineage.value(), {{"catalog", other_catalog.catalog}}), "failed: revision catalog pin mismatch"},
  };
  // clang-format on
  for (const auto& [input, expected] : faults) {
    // The case with another revision id has its bundle's digest recomputed; without that it would
    // stop at the digest mismatch and never reach the link to the receipt.
    const auto [r, check] = lineage_check(input);
    EXPECT_EQ(check, expected);
    // An empty lineage counts as an input that is missing, status 2; a lineage that is present but
    // wrong is a failure, status 1.
    EXPECT_EQ(r.status, expected.starts_with("unavailable") ? 2 : 1) << expected;
  }
  // The links to the attestation's own control results.
  using v3_test::with_part_as_array;
  struct ControlCase {
    json::Value control;
    std::string expected;
  };
  // clang-format off
  const ControlCase controls[] = {
      {*json::parse(R"({"control_id":"pii.detect"})"), "failed: unknown catalog control"},
      {*json::parse(R"({"control_id":"input.clinical_relevance","title":"Relevance"})"),
       "failed: control title differs from pinned catalog"},
  };
  // clang-format on
  for (const ControlCase& c : controls) {
    // Each case starts from a fresh copy, so the edits of one do not carry over into the next.
    // `list` refers into this copy, and the array form below is made only after the edits.
    json::Value changed = attestation;
    auto& list = changed.find("control_plane_results")->find("controls")->as_array();
    list[0].set("control_id", *c.control.find("control_id"));
    // The first case names no title, so the control keeps the one it had and the unknown id alone
    // must fail it.
    if (c.control.find("title")) list[0].set("title", *c.control.find("title"));
    // The control-plane results written as an array of their members are checked alike.
    for (const json::Value& form :
         {changed, with_part_as_array<schemas::ControlPlaneResultsV3Unchecked>(changed, "control_plane_results")}) {
      // Sealed again after the edit, so that the lineage check is reached with a valid signature
      // and gives the reason expected below.
      const RunResult r =
          verify(v3_test::sealed(form), with_context(json::Value::object({{"lineage", lineage.value()}})));
      EXPECT_EQ(check_of(report_of(r), "lineage"), c.expected);
      EXPECT_EQ(r.status, 1) << c.expected;
    }
  }
  // So is a configuration written as an array: it links to the activation as the object does.
  const RunResult configuration_as_array = verify(
      v3_test::sealed(with_part_as_array<schemas::AttestationV3_ConfigurationUnchecked>(attestation, "configuration")),
      with_context(json::Value::object({{"lineage", lineage.value()}})));
  EXPECT_EQ(check_of(report_of(configuration_as_array), "lineage"), reason);
}

// An unusable context stops the run with a plain error and status 1 before any report, unlike a
// usable one that does not match, which is reported as a failed check.
TEST_F(VerifyReport, ContextErrorsEndTheRun) {
  const json::Value attestation = fixture_file("attestation_v3", "AttestationV3");
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {R"({"tenant":"t"})",
       "Error: invalid verification context: unknown field `tenant`, expected one of `expected_tenant`, "
       "`expected_deployment`, `expected_environment`, `now_ns`, `registry_min_version`, `expected_hash`, `lineage`\n"},
      {R"({"now_ns":"1","now_ns":"2"})", "Error: duplicate JSON member at line 1 column 22\n"},
      {R"({"now_ns":"+5"})", "Error: now_ns must be decimal nanoseconds\n"},
      {R"({"now_ns":"340282366920938463463374607431768211456"})", "Error: now_ns out of range\n"},
      {R"({"registry_min_version":1.5})", "Error: invalid verification context: invalid number\n"},
  };
  // clang-format on
  for (const auto& [context, err] : cases) {
    // The context is written as raw text, since a repeated member and the exact column depend on
    // it: in the second case column 22 is the closing quote of the second `now_ns`. The
    // out-of-range number is 2^128, one more than 128 unsigned bits can hold.
    const RunResult r = verify(attestation, {"--context", dir.write("context.json", context)});
    EXPECT_EQ(r.out, "") << context;
    EXPECT_EQ(r.err, err) << context;
    EXPECT_EQ(r.status, 1) << context;
  }
}

}  // namespace
}  // namespace varnel::cli::testing
