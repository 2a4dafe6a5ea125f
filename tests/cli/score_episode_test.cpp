// score-episode run as an operator runs it: the receipt array in both element forms, the expected stages
// from --stage or from a charter verified through a pinned trust-anchor manifest, and episodes of
// witness receipts and attestations made here with fixed seeds, each verified by the program itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/fingerprint_signed.h"
#include "attestation/attestation_v2.h"
#include "cli/run_program.h"
#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "report/episode_fixtures.h"
#include "test_support.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli::testing {
namespace {

using attestation_v2::Attestation;
using episode_test::episode_element;
using episode_test::stage_attestation;
using episode_test::stage_tags;
using episode_test::witness_receipt;
using test_support::key_from;
using test_support::parse;

// Comes after a printed score whose pass is false. Such a run exits with status 1, as an early
// failure does, so the tests tell the two apart by standard output, which is empty in the early
// case.
constexpr std::string_view kFailed =
    "Error: episode score failed: pass=false (see the printed EpisodeScore JSON for detail)\n";
// Starts with the colon because the tests put "Error: step N" in front, N being the element's
// index in the receipt array, counted from zero.
constexpr std::string_view kNotAnArtifact =
    ": `receipt` is not a recognized episode artifact (expected a v2 SarvekReceipt or v2 Attestation carrying the "
    "episode tags)\n";

// Fixed seeds: 32 copies of one byte.
std::string seed_of(std::uint8_t fill) { return std::string(32, static_cast<char>(fill)); }
std::string b64(std::string_view bytes) { return base64::encode(bytes); }
std::string compact(const json::Value& v) { return json::write_compact(v); }

// Runs the real program against keys made from fixed seeds. A test builds a manifest with
// manifest(), turns its path and pin into options with anchored(), and passes those and an episode
// to score(). The keys that sign episodes in-process and the seed files behind the manifest share
// the same fill bytes, so what is signed here matches the anchors the program reads.
class ScoreEpisode : public ::testing::Test {
 protected:
  TempDir dir;
  static constexpr std::uint8_t kArtifact = 0x11;  // the manifest's own signing key, a manifest anchor
  // Signs the stage attestations; the manifest gets it through --attest-seed.
  static constexpr std::uint8_t kTovrin = 0x22;
  // Makes the receipts around those attestations; the manifest gets it through --sarvek-seed.
  static constexpr std::uint8_t kWitness = 0x33;
  const crypto::SigningKey artifact = key_from(kArtifact);
  const crypto::SigningKey tovrin = key_from(kTovrin);
  const crypto::SigningKey witness = key_from(kWitness);

  // The manifest's path and the SHA-256 its command reported. They are kept together because
  // --trust-anchors without --anchor-sha256 is a usage error.
  struct Manifest {
    std::string path;
    std::string pin;
  };
  // A manifest of the three keys above; the witness independent unless told otherwise.
  Manifest manifest(std::string_view name, std::vector<std::string> extra = {"--independent"}) const {
    // The seed files have fixed names, so a second manifest() call in one test rewrites them with
    // the same content; only the manifest's own name has to differ.
    const auto seed_file = [&](std::string_view file, std::uint8_t fill) {
      return dir.write(file, hex::encode(seed_of(fill)));
    };
    Manifest m{dir.file(name), {}};
    std::vector<std::string> args = {"trust-manifest-from-seeds",
                                     "--artifact-seed",
                                     seed_file("artifact.seed", kArtifact),
                                     "--attest-seed",
                                     seed_file("attest.seed", kTovrin),
                                     "--sarvek-seed",
                                     seed_file("sarvek.seed", kWitness),
                                     "--out",
                                     m.path};
    // Passing an empty list drops the default --independent, which is how a test gets a
    // co-resident witness.
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run_program(args);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The pin is the digest the command itself prints; nothing is hashed here.
    m.pin = parse(r.out).find("sha256")->as_string();
    return m;
  }

  // The episode goes in on standard input, so args holds options only and the subcommand is put in
  // front of them. Tests with malformed text call run_program directly, since a json::Value cannot
  // hold it.
  RunResult score(const json::Value& input, std::vector<std::string> args = {}) const {
    args.insert(args.begin(), "score-episode");
    return run_program(args, compact(input));
  }
  // Returned by value, so a caller can append --charter or --stage to its own copy.
  static std::vector<std::string> anchored(const Manifest& m) {
    return {"--trust-anchors", m.path, "--anchor-sha256", m.pin};
  }
};

// A failure before the score: the error report alone, nothing on standard output.
void failed_early(const RunResult& r, std::string_view err, std::string_view what) {
  // The caller passes the case's name as what, so a failure inside a table loop points at its row.
  EXPECT_EQ(r.status, 1) << what;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_EQ(r.err, err) << what;
}

// Two stages of reading are told apart. A fault in the array's shape is reported under "parsing
// episode receipt array" with no index, while a well-formed element whose receipt is not
// recognized is named by its step. Every row ends before a score is printed.
TEST_F(ScoreEpisode, ReceiptArrayAndItsElementForms) {
  // A bare attestation is a recognized artifact, so it can fill steps 0 and 1 of the mixed row and
  // leave step 2 as the first fault.
  const json::Value att = *Attestation::to_value(stage_attestation(tovrin, stage_tags("consent", "genesis")));
  const json::Value receipt = witness_receipt(witness, stage_attestation(tovrin, stage_tags("consent", "genesis")));
  json::Value no_counter = receipt;
  no_counter.erase("mono_counter");
  // The context line, a blank line and the indented cause are common to the shape errors; a row
  // adds only the cause.
  const std::string parsing = "Error: parsing episode receipt array\n\nCaused by:\n    ";

  // clang-format off
  const struct {
    // Raw text, since one row is not even complete JSON. In the mixed row insert(1, ...) puts the
    // extra member just after the opening brace of the compact object.
    std::string input;
    std::string err;
  } cases[] = {
      {"{}", parsing + "invalid type: map, expected a sequence\n"},
      {R"([{"receipt":{}}])", parsing + "missing field `receipt_hash`\n"},
      {R"([{"receipt_hash":"h"}])", parsing + "missing field `receipt`\n"},
      {R"([{"receipt":{},"receipt_hash":5}])", parsing + "invalid type: number, expected a string\n"},
      {R"([[{}]])", parsing + "invalid length 1, expected struct ScoreEpisodeReceiptInput with 2 elements\n"},
      {R"([[{},"h",1]])", parsing + "invalid length 3, expected fewer elements in array\n"},
      {R"(["x"])", parsing + "invalid type: string \"x\", expected struct ScoreEpisodeReceiptInput\n"},
      {R"([{"receipt":{},"receipt_hash":"h"}])", "Error: step 0" + std::string(kNotAnArtifact)},
      // Array form and an ignored member read; the third receipt is neither artifact.
      {"[" + compact(json::Value::array({att, json::Value::string("h0")})) + "," +
           compact(episode_element(att, "h1")).insert(1, R"("note":1,)") + R"(,{"receipt":null,"receipt_hash":"h2"}])",
       "Error: step 2" + std::string(kNotAnArtifact)},
      // A witness receipt without a member reads as neither a receipt nor an attestation.
      {"[" + compact(episode_element(no_counter, "h0")) + "]", "Error: step 0" + std::string(kNotAnArtifact)},
      {"[", "Error: parsing JSON\n\nCaused by:\n    EOF while parsing a list at line 1 column 1\n"},
  };
  // clang-format on
  for (const auto& c : cases) failed_early(run_program({"score-episode"}, c.input), c.err, c.input);
}

// With no receipts no link is broken and no error arises, so chain_intact is true and errors is
// empty. The episode still must not pass, because its expected stages are absent.
TEST_F(ScoreEpisode, AnEmptyEpisodeIsPrintedAndFails) {
  // The tail shared by all absent stages. It starts with the quote that closes the stage name and
  // ends with the object's brace, so a stage is written as prefix, name, tail.
  const std::string absent = R"(","verifiability_class":"unclassified","witnessed_state":"absent"})";
  // The dash names standard input; the run further down leaves it out and reads the same source.
  const RunResult defaults = run_program({"score-episode", "-"}, "[]");
  EXPECT_EQ(defaults.status, 1);
  EXPECT_EQ(defaults.out, R"({"chain_intact":true,"complete":false,"errors":[],"pass":false,"stages":[)"
                          R"({"present":false,"stage":"consent)" +
                              absent + R"(,{"present":false,"stage":"transcription)" + absent +
                              R"(,{"present":false,"stage":"note_draft)" + absent +
                              R"(,{"present":false,"stage":"ehr_write)" + absent + "]}\n");
  EXPECT_EQ(defaults.err, kFailed);

  // Stages given replace all four defaults, in their order.
  const RunResult given = run_program({"score-episode", "--stage", "b", "--stage", "a"}, "[]");
  EXPECT_EQ(given.status, 1);
  // b before a: the given order is kept, not sorted.
  EXPECT_EQ(given.out, R"({"chain_intact":true,"complete":false,"errors":[],"pass":false,"stages":[)"
                       R"({"present":false,"stage":"b)" +
                           absent + R"(,{"present":false,"stage":"a)" + absent + "]}\n");
}

// Charters signed by the manifest's own key, which the manifest anchors under the manifest role.
TEST_F(ScoreEpisode, StagesFromAVerifiedCharter) {
  // One manifest serves all the charters below, as they are signed with the same key.
  const Manifest m = manifest("anchors.json");
  // Builds, signs and writes a charter and returns its path. With nullopt the member is left out
  // altogether, which is a different document from one that holds a JSON null.
  const auto charter_with = [&](std::string_view name, std::optional<json::Value> stages) {
    json::Value doc = json::Value::object({{"policy_id", json::Value::string("p-1")},
                                           {"rules", json::Value::array()},
                                           {"content_hash", json::Value::string("")}});
    // The list must be in place before signing, so that the content hash and the signature cover
    // it.
    if (stages) doc.set("expected_stages", std::move(*stages));
    auto signed_doc = fingerprint_signed::sign_with_kind(doc, fingerprint_signed::SignedKind::PolicyDocument, artifact);
    return dir.write(name, compact(*signed_doc));
  };
  const std::string absent = R"(","verifiability_class":"unclassified","witnessed_state":"absent"})";
  // Only the charter's two stages appear, so its list replaces the defaults and does not add to
  // them.
  const std::string two_stages = R"({"chain_intact":true,"complete":false,"errors":[],"pass":false,"stages":[)"
                                 R"({"present":false,"stage":"intake)" +
                                 absent + R"(,{"present":false,"stage":"review)" + absent + "]}\n";
  std::vector<std::string> args = anchored(m);
  args.insert(args.end(), {"--charter", charter_with("stages.json", parse(R"(["intake","review"])"))});
  const RunResult r = score(parse("[]"), args);
  EXPECT_EQ(r.out, two_stages);
  EXPECT_EQ(r.err, kFailed);

  // No list in a verified charter: the defaults, and a notice that says so.
  for (const char* stages : {"null", "[]", ""}) {
    // The condition looks at the first character: a case with text is parsed into the member, and
    // a case with none leaves the member out.
    const std::string path =
        charter_with("none.json", *stages ? std::optional<json::Value>(parse(stages)) : std::nullopt);
    args = anchored(m);
    args.insert(args.end(), {"--charter", path});
    const RunResult none = score(parse("[]"), args);
    EXPECT_EQ(none.status, 1) << stages;
    // ehr_write is the last default stage and is in no charter here, so finding it shows that the
    // default list was used.
    EXPECT_TRUE(none.out.find(R"("stage":"ehr_write")") != std::string::npos) << stages;
    // The notice goes to standard error, ahead of the failure line, and so stays out of the
    // printed score.
    EXPECT_EQ(none.err, "notice: charter " + path +
                            " verified but carries no expected_stages; keeping the default stage list [consent, "
                            "transcription, note_draft, ehr_write]\n" +
                            std::string(kFailed))
        << stages;
  }

  // A list that is not all strings, named in its compact text.
  // clang-format off
  const struct {
    // The fault quotes the first element that is not a string, or the whole value when it is not
    // an array. So ["a",3,4] reports 3 and says nothing of 4, and {"z":1,"a":2} is quoted with its
    // members in the order given.
    const char* stages;
    std::string fault;
  } bad[] = {
      {R"(["a",3,4])", "expected_stages must be an array of strings, got element 3"},
      {R"(["a",{"b" : [1, 2]}])", R"(expected_stages must be an array of strings, got element {"b":[1,2]})"},
      {R"("a")", R"(expected_stages must be an array of strings, got "a")"},
      {R"({"z":1,"a":2})", R"(expected_stages must be an array of strings, got {"z":1,"a":2})"},
      {"true", "expected_stages must be an array of strings, got true"},
  };
  // clang-format on
  for (const auto& c : bad) {
    // These charters are properly signed, so the message goes straight from the path to the fault,
    // without the word "refused" that a failed verification brings.
    const std::string path = charter_with("bad.json", parse(c.stages));
    args = anchored(m);
    args.insert(args.end(), {"--charter", path});
    // A malformed list ends the run before the score; only a missing or empty one falls back to
    // the defaults.
    failed_early(score(parse("[]"), args), "Error: charter " + path + ": " + c.fault + "\n", c.stages);
  }
}

// No run in the table passes anchors, yet the first three report the file's own fault. Reading and
// parsing therefore come before the demand for anchors, and only the well-formed file gets that
// far.
TEST_F(ScoreEpisode, ACharterIsReadThenRefusedWithoutAnchors) {
  const std::string missing = dir.file("missing.json");
  // The object fills columns 1 to 7 and the blank is column 8, so the stray x is reported at
  // column 9.
  const std::string malformed = dir.write("malformed.json", "{\"a\":1} x");
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, and a quote follows it, so the read fails
  // before any JSON is parsed.
  const std::string not_utf8 = dir.write("latin1.json", "\"\xe9\"");
  // Unsigned, yet the message is about missing anchors: that demand comes before any look at the
  // signature.
  const std::string plain = dir.write("plain.json", "{}");
  // clang-format off
  const struct {
    std::string path;
    // The last row's text is used again below as cases[3], so the order of the rows matters.
    std::string err;
  } cases[] = {
      {missing, "Error: reading charter " + missing + "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {malformed, "Error: parsing charter " + malformed +
                      " as JSON\n\nCaused by:\n    trailing characters at line 1 column 9\n"},
      {not_utf8, "Error: reading charter " + not_utf8 + "\n\nCaused by:\n    stream did not contain valid UTF-8\n"},
      {plain, "Error: --charter requires --trust-anchors and --anchor-sha256: the charter's Ed25519 signature must "
              "verify against a pinned Manifest-role trust anchor before its expected_stages can be trusted (fail "
              "closed)\n"},
  };
  // clang-format on
  for (const auto& c : cases) failed_early(score(parse("[]"), {"--charter", c.path}), c.err, c.path);

  // A lone pin is not looked at; the charter still needs anchors.
  failed_early(score(parse("[]"), {"--charter", plain, "--anchor-sha256", "00"}), cases[3].err, "lone pin");
  // Naming both --charter and --stage, or anchors without a pin, is a usage error.
  EXPECT_EQ(run_program({"score-episode", "--charter", plain, "--stage", "a"}, "[]").status, 2);
  // Status 2 marks a rejected command line, as against 1 for a run that started and failed. A pin
  // without anchors gets through, anchors without a pin do not.
  EXPECT_EQ(run_program({"score-episode", "--trust-anchors", plain}, "[]").status, 2);
}

// The release charter as charter-policy-document writes it, verified only through the charter-release
// anchor; it carries no stage list, so the defaults stay.
TEST_F(ScoreEpisode, ReleaseCharterThroughTheCharterReleaseAnchor) {
  // Without this seed no charter can be signed to match the compiled-in release key, so the test
  // is skipped, not failed.
  const std::string seed_file = charter_release_seed_file();
  if (seed_file.empty()) GTEST_SKIP() << "built with a release key; its seed is not here";
  // The tampering step below looks for the word "strict" in the written charter, so the plan has
  // to contain it.
  const std::string plan = dir.write("plan.toml", "evidence.mode = \"strict\"\nevidence.retention.days = 30\n");
  const std::string charter = dir.file("charter.json");
  // The seed goes in through the environment, which keeps it off the command line.
  const RunResult made = run_program_with_env({"charter-policy-document", "--plan", plan, "--out", charter},
                                              {"VARNEL_CHARTER_RELEASE_SEED_HEX=" + slurp(seed_file)});
  // Everything below reads the written charter, so a failed command ends the test here.
  ASSERT_EQ(made.status, 0) << made.out;
  const json::Value document = parse(slurp(charter));
  // Needed for the foreign-key refusal, which names the release signer although another key
  // signed.
  const std::string signer = document.find("signer_key_id")->as_string();

  // Giving extra options replaces the default argument, so --independent has to be repeated here.
  const Manifest with_release = manifest("with-release.json", {"--independent", "--charter-release-anchor"});
  // The episode is empty in each run, so an error before the score can only come from the manifest
  // or the charter.
  const auto run_with = [&](const Manifest& m, const std::string& path) {
    std::vector<std::string> args = anchored(m);
    args.insert(args.end(), {"--charter", path});
    return score(parse("[]"), args);
  };
  // Status 1 is the empty episode's failed score and no refusal; the notice is what shows that the
  // charter verified.
  const RunResult verified = run_with(with_release, charter);
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(verified.out.find(R"("stage":"note_draft")") != std::string::npos) << verified.out;
  EXPECT_EQ(verified.err, "notice: charter " + charter +
                              " verified but carries no expected_stages; keeping the default stage list [consent, "
                              "transcription, note_draft, ehr_write]\n" +
                              std::string(kFailed));

  // A changed byte in the body.
  std::string text = slurp(charter);
  // Changing only the last letter of the word keeps the file valid JSON, so the run gets past
  // parsing and fails at the content hash.
  text.replace(text.find("strict"), 6, "strics");
  const std::string changed = dir.write("changed.json", text);
  // Hashes the changed document for the "recomputed" half of the message; the "expected" half is
  // the hash still stored in the file.
  const std::string recomputed = *fingerprint_signed::policy_content_hash(parse(text));
  failed_early(run_with(with_release, changed),
               "Error: charter " + changed +
                   " refused: PolicyDocument content_hash mismatch (artifact tampered): "
                   "expected " +
                   document.find("content_hash")->as_string() + ", recomputed " + recomputed + "\n",
               "changed byte");

  // The same body signed by a foreign key under the release signer's name.
  json::Value foreign = document;
  // Only the signature is replaced. content_hash and signer_key_id stay right, so the run passes
  // the hash check and the anchor lookup and fails at the Ed25519 check itself.
  foreign.set("signature", json::Value::string(b64(crypto::as_chars(
                               key_from(0x44).sign(crypto::as_chars(*fingerprint_signed::signable_digest(document)))))));
  const std::string foreign_path = dir.write("foreign.json", compact(foreign));
  failed_early(run_with(with_release, foreign_path),
               "Error: charter " + foreign_path +
                   " refused: PolicyDocument Ed25519 signature failed to verify "
                   "against the published Manifest trust anchor (signer_key_id=" +
                   signer + ")\n",
               "foreign key");

  // A manifest that does not publish the charter-release key.
  failed_early(run_with(manifest("without-release.json"), charter),
               "Error: charter " + charter +
                   " refused: no active Manifest-role trust anchor matches its "
                   "signer_key_id, so the Ed25519 signature cannot be verified; anchor the policy-signing key in "
                   "--trust-anchors (fail closed)\n",
               "missing anchor");
}

// The clinical scribe episode: one witness receipt per default stage, each linked to the one before by
// the operator's receipt hash (here the receipt's attestation hash).
class ScribeEpisode : public ScoreEpisode {
 protected:
  // The same names in the same order as the program's default list, so an episode can be scored
  // without --stage.
  static constexpr std::string_view kStages[] = {"consent", "transcription", "note_draft", "ehr_write"};

  // hash goes in as the element's receipt_hash, and the next stage's tags name it as their
  // predecessor. The chain is intact only while the two agree.
  struct Step {
    json::Value receipt;
    std::string hash;
  };
  // The signing keys belong to the base class, which is constructed first, so make_steps() can
  // already use them here.
  std::vector<Step> steps = make_steps();

  // Carries the latest hash from stage to stage: consent links to "genesis", transcription to the
  // hash of the consent receipt, and so on to ehr_write.
  std::vector<Step> make_steps() const {
    std::vector<Step> made;
    std::string prev = "genesis";
    for (std::string_view stage : kStages) {
      json::Value receipt = witness_receipt(witness, stage_attestation(tovrin, stage_tags(stage, prev)));
      // Has to be read before the receipt is moved into its step. The value then serves as this
      // step's hash and as the next stage's link.
      prev = receipt.find("attestation_hash")->as_string();
      made.push_back({std::move(receipt), prev});
    }
    return made;
  }

  // Built anew at each call, so a test can alter its copy and leave the other cases as they were.
  json::Value input() const {
    json::Array elements;
    for (const Step& s : steps) elements.push_back(episode_element(s.receipt, s.hash));
    return json::Value::array(std::move(elements));
  }

  // The line printed for the four stages, each witnessed or not.
  static std::string line(const std::vector<bool>& witnessed) {
    // True only if all four stages are witnessed. complete and chain_intact are fixed at true in
    // the line, because a stage without a witness is still present and linked.
    bool pass = true;
    std::string stages;
    for (std::size_t i = 0; i < 4; ++i) {
      pass = pass && witnessed[i];
      // verifiability_class stays "verified" either way; only witnessed_state and the overall pass
      // follow the vector.
      stages += std::string(i ? "," : "") + R"({"decision":"allow","present":true,"stage":")" +
                std::string(kStages[i]) + R"(","verifiability_class":"verified","witnessed_state":")" +
                (witnessed[i] ? "verified_witnessed" : "provisional") + R"("})";
    }
    return R"({"chain_intact":true,"complete":true,"encounter_id":"enc-7","errors":[],"pass":)" +
           std::string(pass ? "true" : "false") + R"(,"stages":[)" + stages + "]}\n";
  }
};

TEST_F(ScribeEpisode, WitnessedUnderAnIndependentWitnessItPasses) {
  const Manifest m = manifest("anchors.json");
  // Read from a file here and from standard input in the second run; the output must be the same.
  const std::string path = dir.write("episode.json", compact(input()));
  const RunResult r = run_program({"score-episode", path, "--trust-anchors", m.path, "--anchor-sha256", m.pin});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, line({true, true, true, true}));
  EXPECT_EQ(r.err, "");

  // Each element in array form, and stages named explicitly, score alike.
  json::Array pairs;
  // The receipt comes first and its hash second: the array form has no names, so position decides.
  for (const Step& s : steps) pairs.push_back(json::Value::array({s.receipt, json::Value::string(s.hash)}));
  std::vector<std::string> args = anchored(m);
  for (std::string_view stage : kStages) args.insert(args.end(), {"--stage", std::string(stage)});
  const RunResult again = score(json::Value::array(std::move(pairs)), args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
}

// Every verdict short of verified_witnessed leaves its stage provisional; the score is printed, then fails.
TEST_F(ScribeEpisode, AStepThatIsNotWitnessedFailsTheScore) {
  const Manifest independent = manifest("anchors.json");
  // The same keys without --independent. That mark alone decides whether the four stages count as
  // witnessed.
  const Manifest co_resident = manifest("co-resident.json", {});

  json::Value changed = input();
  // Alters the transcription receipt without signing it again. The operator's receipt_hash is
  // untouched, so the chain holds and only this stage drops.
  changed.as_array()[1].find("receipt")->set("mono_counter", json::Value::string("13"));
  // Stage and link are right and only the witness key differs. The element keeps its old
  // receipt_hash, so ehr_write still links to it.
  json::Value foreign_witness = input();
  *foreign_witness.as_array()[2].find("receipt") =
      witness_receipt(key_from(0x44), stage_attestation(tovrin, stage_tags("note_draft", steps[1].hash)));
  // The bare attestation carries the episode tags, so the stage is present and linked, but it
  // brings no witness.
  json::Value legacy = input();
  *legacy.as_array()[0].find("receipt") =
      *Attestation::to_value(stage_attestation(tovrin, stage_tags("consent", "genesis")));

  // clang-format off
  const struct {
    std::string_view name;
    json::Value input;
    std::vector<std::string> args;
    // One flag per stage in the order of kStages: {true, false, true, true} expects transcription
    // alone to be provisional.
    std::vector<bool> witnessed;
  } cases[] = {
      {"no trust anchors", input(), {}, {false, false, false, false}},
      {"a co-resident witness", input(), anchored(co_resident), {false, false, false, false}},
      {"a changed byte in a signed member", changed, anchored(independent), {true, false, true, true}},
      {"a witness the manifest does not anchor", foreign_witness, anchored(independent), {true, true, false, true}},
      {"an attestation without its receipt", legacy, anchored(independent), {false, true, true, true}},
  };
  // clang-format on
  for (const auto& c : cases) {
    const RunResult r = score(c.input, c.args);
    // Every row ends with the same status and message, so only the printed stages tell which step
    // fell short.
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, line(c.witnessed)) << c.name;
    EXPECT_EQ(r.err, kFailed) << c.name;
  }
}

}  // namespace
}  // namespace varnel::cli::testing
