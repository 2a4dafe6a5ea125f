// Writes the seeds of the named fuzz targets (fuzz/CMakeLists.txt) into fuzz/corpus/<target>/, and each
// target's libFuzzer dictionary into fuzz/<target>.dict, from the tests' own fixture builders, so that a
// seed gets past the first checks: each test below also asserts how deep its seeds reach (the report's
// deployment reaches "verified_witnessed", the episode passes, the seal holds, ...). A seed of several
// inputs joins them with NUL bytes, as the target splits them. Only the seeds named here are rewritten;
// inputs added to a corpus folder by hand (faults once found) stay.
//
// Built only on request; to write the seeds again after a fixture changed:
//   cmake --build build/<name> --target fuzz_write_seeds && build/<name>/fuzz/fuzz_write_seeds

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "artifacts/artifact_fixtures.h"
#include "artifacts/verify_state.h"
#include "attestation/sarvek_receipt_v2.h"
#include "charter_signer.h"
#include "core/crypto.h"
#include "governance/charter_policy_document.h"
#include "governance/drift_baseline.h"
#include "governance/seal.h"
#include "governance/sealed_inputs.h"
#include "platform/json/writer.h"
#include "report/episode.h"
#include "report/episode_fixtures.h"
#include "report/lineage_fixture.h"
#include "report/verify_report.h"
#include "report/witnessed_record.h"
#include "schemas/record_fixtures.h"
#include "schemas/record_forms.h"
#include "test_support.h"
#include "trust/trust_anchor_build.h"

namespace varnel::fuzz_seeds {
namespace {

using trust_anchor::AnchorRole;
using verify_state::ArtifactKind;
using verify_state::VerifyState;

const std::filesystem::path kFuzzFolder = std::filesystem::path(VARNEL_SOURCE_DIR) / "fuzz";

std::string compact(const json::Value& v) { return json::write_compact(v); }

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << "writing " << path.string();
}

// One seed of `target`: its inputs joined by NUL bytes.
void write_seed(std::string_view target, std::string_view name, const std::vector<std::string_view>& inputs) {
  std::string bytes;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i > 0) bytes.push_back('\0');
    bytes.append(inputs[i]);
  }
  write_file(kFuzzFolder / "corpus" / target / name, bytes);
}

// A dictionary's words: JSON member names and enumeration-like string values (quoted, as they stand in
// JSON text) of the seeds' documents, and the words given.
class Dictionary {
 public:
  void add_document(const json::Value& v) {
    if (v.is_object()) {
      for (const json::Member& m : v.as_object()) {
        add_json_string(m.name);
        add_document(m.value);
      }
    } else if (v.is_array()) {
      for (const json::Value& e : v.as_array()) add_document(e);
    } else if (v.is_string() && is_word(v.as_string())) {
      add_json_string(v.as_string());
    }
  }
  void add_json_string(std::string_view s) { words_.insert("\"" + std::string(s) + "\""); }
  void add(std::string_view word) { words_.insert(std::string(word)); }

  // fuzz/<target>.dict: one "word" a line, in libFuzzer's escapes.
  void write(std::string_view target) const {
    std::string text = "# The libFuzzer dictionary of the " + std::string(target) +
                       " target: its documents' member names and enumeration words.\n"
                       "# Written by fuzz/write_seeds.cpp; write it again rather than edit it.\n";
    for (const std::string& w : words_) {
      text += '"';
      for (const unsigned char c : w) {
        if (c == '"' || c == '\\') {
          text += '\\';
          text += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          text += escaped;
        } else {
          text += static_cast<char>(c);
        }
      }
      text += "\"\n";
    }
    write_file(kFuzzFolder / (std::string(target) + ".dict"), text);
  }

 private:
  // Identifiers and vocabulary words; not digests, keys, signatures or prose.
  static bool is_word(std::string_view s) {
    if (s.empty() || s.size() > 40) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(s.front())) return false;
    for (char c : s) {
      if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '-' && c != ':') return false;
    }
    return true;
  }

  std::set<std::string> words_;
};

template <class Words>
void add_words(Dictionary& dict, const Words& words) {
  for (std::string_view w : words) dict.add_json_string(w);
}

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// artifact: every kind of signed artifact, each with a manifest that anchors the fixtures' signer as
// tovrin and their witness as an independent witness.
TEST(FuzzSeeds, Artifact) {
  const std::string manifest = report_test::manifest_bytes(artifact_test::anchors().anchors);
  auto anchors = trust_anchor::TrustAnchorSet::from_json(manifest);
  ASSERT_TRUE(anchors.has_value());
  struct Seed {
    const char* name;
    json::Value artifact;
    ArtifactKind kind;
    VerifyState anchored;
  };
  const Seed seeds[] = {
      {"l0-envelope", artifact_test::l0_envelope(), ArtifactKind::L0EnvelopeV1, VerifyState::VerifiedLocalOnly},
      {"l2-envelope", artifact_test::l2_envelope(), ArtifactKind::L2EnvelopeV1, VerifyState::VerifiedLocalOnly},
      {"receipt-v1", artifact_test::receipt_v1(), ArtifactKind::ReceiptV1, VerifyState::VerifiedWitnessed},
      {"sarvek-receipt", artifact_test::sarvek_receipt(), ArtifactKind::SarvekReceiptV2,
       VerifyState::VerifiedWitnessed},
      {"attestation-v2", artifact_test::attestation_v2(), ArtifactKind::AttestationV2, VerifyState::VerifiedLocalOnly},
      {"attestation-v3", artifact_test::attestation_v3(), ArtifactKind::AttestationV3, VerifyState::VerifiedLocalOnly},
      {"receipt-record-v3", artifact_test::receipt_record_v3(), ArtifactKind::ReceiptRecordV3,
       VerifyState::VerifiedLocalOnly},
      {"receipt-record-v3-minted", artifact_test::receipt_record_v3_minted(), ArtifactKind::ReceiptRecordV3,
       VerifyState::VerifiedLocalOnly},
      {"receipt-record-v3-v1-log", artifact_test::receipt_record_v3_v1_log(), ArtifactKind::ReceiptRecordV3,
       VerifyState::VerifiedLocalOnly},
      {"generic-envelope", artifact_test::generic_envelope(), ArtifactKind::GenericEnvelope,
       VerifyState::VerifiedLocalOnly},
      {"intent-declaration", artifact_test::intent_declaration(), ArtifactKind::IntentDeclaration,
       VerifyState::IncompleteProof},
      {"policy-document", artifact_test::policy_document(), ArtifactKind::PolicyDocument, VerifyState::IncompleteProof},
  };
  Dictionary dict;
  dict.add_document(parsed(manifest));
  for (const Seed& s : seeds) {
    EXPECT_EQ(verify_state::verify_artifact(s.artifact, &*anchors), (verify_state::ArtifactVerdict{s.kind, s.anchored}))
        << s.name;
    write_seed("artifact", s.name, {compact(s.artifact), manifest});
    dict.add_document(s.artifact);
  }
  add_words(dict, verify_state::unit_variant_names(VerifyState{}));
  add_words(dict, trust_anchor::unit_variant_names(AnchorRole{}));
  dict.write("artifact");
}

// verify_report: the witnessed deployment of the report tests (receipt records witnessed by the mint
// result and by a bare receipt, once with the private evidence key), a lone attestation, an attestation
// with its lineage, and two that finish incomplete: the witnessed deployment with a lineage input that
// lacks its records (its witnessed verdict lowered) and a lone attestation under a deployment scope with
// nothing to establish it.
TEST(FuzzSeeds, VerifyReport) {
  using receipt_record::report::OwnedVerificationContext;
  using receipt_record::report::ReportOutcome;
  using receipt_record::report::ReportVerdict;

  const std::string manifest = report_test::fixture_manifest();
  const std::string pin = crypto::sha256_hex(manifest);
  const std::string registry = report_test::registry_bytes(report_test::fixture_registry_body());
  const std::string context_file = compact(report_test::fixture_context());
  const std::string evidence_key = v3_test::kEvidenceKey;
  const report_test::LinkedLineage& lineage = report_test::linked_lineage();
  const std::string lineage_context = compact(json::Value::object({{"lineage", lineage.value()}}));
  json::Value context_without_lineage_records = report_test::fixture_context();
  context_without_lineage_records.set("lineage", json::Value::object({}));
  const std::string lineage_missing_context = compact(context_without_lineage_records);

  struct Seed {
    const char* name;
    std::string artifact;
    std::vector<std::string_view> inputs;  // after the artifact
    ReportVerdict verdict;
    ReportOutcome outcome = ReportOutcome::Verified;
    bool witnessed_before_finishing = false;  // deployment identity and witness passed
  };
  const std::string minted = compact(report_test::minted_record());
  const std::string v1_log = compact(artifact_test::receipt_record_v3_v1_log());
  const Seed seeds[] = {
      {"witnessed-minted", minted, {context_file, manifest, registry}, ReportVerdict::VerifiedWitnessed},
      {"witnessed-v1-receipt", v1_log, {context_file, manifest, registry}, ReportVerdict::VerifiedWitnessed},
      {"witnessed-evidence-key",
       minted,
       {context_file, manifest, registry, pin, evidence_key},
       ReportVerdict::VerifiedWitnessed},
      {"attestation-alone", compact(artifact_test::attestation_v3()), {}, ReportVerdict::VerifiedLocalOnly},
      {"attestation-lineage",
       compact(report_test::lineage_attestation(lineage)),
       {lineage_context},
       ReportVerdict::VerifiedLocalOnly},
      {"witnessed-lineage-missing",
       minted,
       {lineage_missing_context, manifest, registry},
       ReportVerdict::VerifiedLocalOnly,
       ReportOutcome::Incomplete,
       true},
      {"attestation-scope-unanchored",
       compact(artifact_test::attestation_v3()),
       {context_file},
       ReportVerdict::VerifiedLocalOnly,
       ReportOutcome::Incomplete},
  };
  Dictionary dict;
  for (const Seed& s : seeds) {
    // The context as the target makes it: the parts after the artifact are the context file, manifest,
    // registry, pin (the manifest's digest when not given) and evidence key.
    const std::vector<std::string_view>& in = s.inputs;
    auto owned = in.empty() ? OwnedVerificationContext{} : *OwnedVerificationContext::from_json(in[0]);
    auto context = *owned.as_context();
    if (in.size() > 1) {
      context.trust_anchor_manifest = in[1];
      context.manifest_pin = in.size() > 3 ? in[3] : std::string_view(pin);
    }
    if (in.size() > 2) context.key_registry = in[2];
    if (in.size() > 4) context.private_evidence_key = in[4];
    const auto report = receipt_record::report::verify_report(s.artifact, context);
    EXPECT_EQ(report.verify_state, s.verdict) << s.name;
    EXPECT_EQ(report.outcome, s.outcome) << s.name;
    if (s.witnessed_before_finishing) {
      EXPECT_TRUE(receipt_record::report::ReportExt::passed(report, receipt_record::report::check::kDeploymentIdentity) &&
                  receipt_record::report::ReportExt::passed(report, receipt_record::report::check::kWitness))
          << s.name;
    }

    std::vector<std::string_view> inputs = {s.artifact};
    inputs.insert(inputs.end(), in.begin(), in.end());
    write_seed("verify_report", s.name, inputs);
    dict.add_document(parsed(s.artifact));
    if (!in.empty()) dict.add_document(parsed(in[0]));
  }
  dict.add_document(parsed(manifest));
  dict.add_document(parsed(registry));
  add_words(dict,
            std::initializer_list<std::string_view>{"expected_tenant", "expected_deployment", "expected_environment",
                                                    "now_ns", "registry_min_version", "expected_hash", "lineage",
                                                    "revision", "bundle", "catalog", "revoked_at_ns"});
  add_words(dict, trust_anchor::unit_variant_names(AnchorRole{}));
  dict.write("verify_report");
}

// readiness_seal: the seal tests' body, pointer and bundle that seal one another, the pointer also in
// its array form.
TEST(FuzzSeeds, ReadinessSeal) {
  const readiness::test::SealedInputs in = readiness::test::sealed_inputs();
  auto pointer = schemas::ActiveConfigRevisionV1::read_from_value(in.pointer);
  auto bundle = schemas::ActivationBundleV1::read_from_value(in.bundle);
  ASSERT_TRUE(pointer.has_value() && bundle.has_value());
  ASSERT_TRUE(seal::verify_seal(in.config, *pointer, *bundle).has_value());
  const json::Value pointer_array =
      schemas::test::array_form(*pointer, *schemas::ActiveConfigRevisionV1::to_value(*pointer));

  write_seed("readiness_seal", "sealed", {in.config, compact(in.pointer), compact(in.bundle)});
  write_seed("readiness_seal", "sealed-pointer-array", {in.config, compact(pointer_array), compact(in.bundle)});
  Dictionary dict;
  dict.add_document(in.pointer);
  dict.add_document(in.bundle);
  for (std::string_view w : {"[", "]", "[[", "]]", "=", "\"\"\"", "'''", "true", "false", "[lineage]", "config_version",
                             "[server]", "port", "[judge]", "daily_cap_usd", "enabled"}) {
    dict.add(w);
  }
  dict.write("readiness_seal");
}

// drift_baseline: the record fixture, in its object and its array form.
TEST(FuzzSeeds, DriftBaseline) {
  const json::Value fixture = schemas::test::record_fixture("DriftBaselineV1");
  auto record = schemas::DriftBaselineV1::read_from_value(fixture);
  ASSERT_TRUE(record.has_value());
  const json::Value array = schemas::test::array_form(*record, *schemas::DriftBaselineV1::to_value(*record));
  for (const json::Value& v : {fixture, array}) EXPECT_TRUE(baseline::validate_baseline_artifact(v).has_value());

  write_seed("drift_baseline", "baseline", {compact(fixture)});
  write_seed("drift_baseline", "baseline-array-form", {compact(array)});
  Dictionary dict;
  dict.add_document(fixture);
  dict.add_document(schemas::test::record_fixture("DriftBaselineSourceV1"));
  add_words(dict, std::initializer_list<std::string_view>{
                      "pinned", "golden_dataset", "pass", "fail", "window", "corpus_bundle_sha256", "composer_seed",
                      "burn_in_window_start", "burn_in_window_end", "burn_in_sample_count", "null_window_sample_count",
                      "null_window_sanity_verdict", "efficacy_report_sha256"});
  dict.write("drift_baseline");
}

// charter_policy: the charter tests' plans, each with its charter signed by the target's key.
TEST(FuzzSeeds, CharterPolicy) {
  namespace cpd = charter_policy_document;
  struct Seed {
    const char* name;
    std::string_view plan;
  };
  const Seed seeds[] = {
      {"default-plan", "# default enforcement plan\nevidence.retention.days = 30\nevidence.mode=strict\n"},
      {"grouped-rules", "a.b.c=1\na.b.d = 2\nx=3\na.b.e=4\n"},
      {"comments-and-blanks", "# header\n\n   # indented comment\n  k.v \t=  x # kept  \nk.w=a=b\n"},
      {"unicode-space-crlf", "\xe3\x80\x80_-.z=\xc3\xa9\xc2\xa0\r\n\r\n"},
  };
  Dictionary dict;
  for (const Seed& s : seeds) {
    auto signed_charter = cpd::sign_enforcement_plan(s.plan, cpd::kReleaseKeyLabel, fuzz::charter_signer());
    ASSERT_TRUE(signed_charter.has_value()) << s.name;
    auto bytes = signed_charter->to_bytes();
    ASSERT_TRUE(bytes.has_value()) << s.name;
    write_seed("charter_policy", s.name, {s.plan, *bytes});
    dict.add_document(signed_charter->document);
  }
  for (std::string_view w : {"=", "#", ".", "\r\n", " = ", "evidence.", "sha256:", "expected_stages"}) dict.add(w);
  dict.write("charter_policy");
}

// episode: the command tests' episode of four witnessed stages of encounter "enc-7" with the manifest
// that anchors its keys, and two attestations in both element forms against stages given.
TEST(FuzzSeeds, Episode) {
  const crypto::SigningKey tovrin = test_support::key_from(0x22);
  const crypto::SigningKey witness = test_support::key_from(0x33);
  const std::string manifest =
      report_test::manifest_bytes({trust_anchor_build::anchor(AnchorRole::Tovrin, report_test::pub(tovrin), false),
                                   trust_anchor_build::anchor(AnchorRole::Witness, report_test::pub(witness), true)});
  json::Array witnessed;
  std::string prev = std::string(episode::kGenesis);
  for (const char* stage : {"consent", "transcription", "note_draft", "ehr_write"}) {
    const std::string hash = "h-" + std::string(stage);
    witnessed.push_back(episode_test::episode_element(
        episode_test::witness_receipt(witness,
                                      episode_test::stage_attestation(tovrin, episode_test::stage_tags(stage, prev))),
        hash));
    prev = hash;
  }
  const json::Value attested = json::Value::array(
      {json::Value::array({*attestation_v2::Attestation::to_value(
                               episode_test::stage_attestation(tovrin, episode_test::stage_tags("intake", "genesis"))),
                           json::Value::string("h-intake")}),
       episode_test::episode_element(*attestation_v2::Attestation::to_value(episode_test::stage_attestation(
                                         tovrin, episode_test::stage_tags("review", "h-intake"))),
                                     "h-review")});

  // The witnessed episode passes with its anchors.
  auto anchors = trust_anchor::TrustAnchorSet::from_json(manifest);
  ASSERT_TRUE(anchors.has_value());
  std::vector<episode::EpisodeStep> steps;
  for (const json::Value& element : witnessed) {
    auto receipt = sarvek_receipt_v2::SarvekReceipt::read_from_value(*element.find("receipt"));
    ASSERT_TRUE(receipt.has_value());
    steps.push_back(episode::episode_step_from_tags(element.find("receipt_hash")->as_string(),
                                                    receipt->attestation.tags,
                                                    verify_state::verify_receipt_state(*receipt, &*anchors)));
  }
  const std::vector<std::string> defaults = {"consent", "transcription", "note_draft", "ehr_write"};
  EXPECT_TRUE(episode::score_episode(steps, defaults).pass);

  write_seed("episode", "witnessed-episode", {compact(json::Value::array(witnessed)), manifest});
  write_seed("episode", "attestations-given-stages", {compact(attested), manifest, "intake\nreview"});
  Dictionary dict;
  dict.add_document(json::Value::array(witnessed));
  dict.add_document(parsed(manifest));
  add_words(dict, std::initializer_list<std::string_view>{"genesis", "encounter_id", "stage", "decision",
                                                          "prev_step_hash", "customer_enforced.x.verifiability",
                                                          "verified", "independently_verifiable", "attested_external"});
  dict.add(".verifiability");
  dict.add("customer_enforced.");
  dict.write("episode");
}

}  // namespace
}  // namespace varnel::fuzz_seeds
