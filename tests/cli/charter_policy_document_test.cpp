// charter-policy-document run as the release pipeline runs it, and the charter it writes verified the
// way a box verifies it: through the charter-release anchor of a pinned trust-anchor manifest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "artifacts/policy_document.h"
#include "cli/command_fixtures.h"
#include "cli/manifest_input.h"
#include "cli/openssl_reference.h"
#include "cli/output.h"
#include "cli/run_program.h"
#include "governance/charter_policy_document.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "special_files.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli::testing {
namespace {

namespace fs = std::filesystem;
namespace cpd = charter_policy_document;
using policy_document::SignedPolicy;

constexpr std::string_view kPlan = "# default enforcement plan\nevidence.retention.days = 30\nevidence.mode=strict\n";
constexpr std::string_view kVariable = "VARNEL_CHARTER_RELEASE_SEED_HEX";

crypto::SigningKey key_from_seed_text(std::string_view seed_text) {
  return *trust_anchor_build::signing_key_from_seed_text(seed_text);
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class CharterPolicyDocumentCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string seed_file = charter_release_seed_file();
    if (seed_file.empty()) GTEST_SKIP() << "built with a release key; its seed is not here";
    release_seed = slurp(seed_file);
    release_seed_hex = release_seed.substr(0, release_seed.find_last_not_of("\n") + 1);
  }

  RunResult run_with_seed(const std::string& seed, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"charter-policy-document", "--plan", plan, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program_with_env(args, {std::string(kVariable) + "=" + seed});
  }

  // A refusal: the one envelope line, status 1, nothing on standard error, no document written.
  void refused(const RunResult& r, std::string_view code, const std::string& message) const {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, refusal_line(code, message));
    EXPECT_FALSE(fs::exists(out)) << code;
  }

  TempDir dir;
  std::string plan = dir.write("plan.txt", kPlan);
  std::string out = dir.file("release/charters/charter.json");
  std::string release_seed;      // the seed file as the build left it: 64 hexadecimal digits, a line feed
  std::string release_seed_hex;  // the digits alone
};

TEST_F(CharterPolicyDocumentCommand, WritesTheSignedCharterAndReportsIt) {
  const RunResult r = run_with_seed(release_seed);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string bytes = slurp(out);
  auto expected = cpd::sign_release_default_charter(kPlan, key_from_seed_text(release_seed));
  ASSERT_TRUE(expected);
  EXPECT_EQ(bytes, *expected->to_bytes());

  json::Value success = json::Value::object({
      {"charter_release_key_id", json::Value::string("standard_charter_release_prod_1")},
      {"content_hash", json::Value::string(expected->content_hash)},
      {"enforcement_plan_sha256", json::Value::string("sha256:" + openssl_sha256_hex(kPlan))},
      {"ok", json::Value::boolean(true)},
      {"path", json::Value::string(out)},
      {"policy_id", json::Value::string("varnel-default-charter-" + openssl_sha256_hex(kPlan).substr(0, 16))},
      {"sha256", json::Value::string(openssl_sha256_hex(bytes))},
      {"signer_key_id", json::Value::string(expected->signer_key_id)},
  });
  EXPECT_EQ(r.out, *json::write_canonical(success) + "\n");
  EXPECT_EQ(r.out.find(release_seed_hex), std::string::npos);

  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~current_umask());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("release/charters")), fs::directory_iterator()), 1);

  // The same seed as base64, with white space around it, writes the same bytes and reports the same line.
  const std::string seed_b64 = " " + base64::encode(*hex::decode(release_seed_hex)) + "\n";
  const RunResult again = run_with_seed(seed_b64);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, r.out);
  EXPECT_EQ(slurp(out), bytes);

  // An --out without a directory part lands in the working directory.
  const RunResult here = run_program_with_env({"charter-policy-document", "--plan", plan, "--out", "charter.json"},
                                              {std::string(kVariable) + "=" + release_seed}, {}, dir.path());
  EXPECT_EQ(here.status, 0) << here.out;
  EXPECT_EQ(slurp(dir.file("charter.json")), bytes);
  EXPECT_NE(here.out.find(R"("path":"charter.json")"), std::string::npos) << here.out;
}

TEST_F(CharterPolicyDocumentCommand, ReleaseCharterVerifiesOnlyThroughTheCharterReleaseAnchor) {
  ASSERT_EQ(run_with_seed(release_seed).status, 0);
  const json::Value charter = *json::parse(slurp(out));

  const std::string artifact = dir.write("artifact.seed", seed_hex(1));
  const std::string attest = dir.write("attest.seed", seed_hex(2));
  const std::string sarvek = dir.write("sarvek.seed", seed_hex(3));
  const auto manifest = [&](bool charter_anchor) {
    const std::string path = dir.file(charter_anchor ? "with-charter.json" : "without-charter.json");
    std::vector<std::string> args = {"trust-manifest-from-seeds",
                                     "--artifact-seed",
                                     artifact,
                                     "--attest-seed",
                                     attest,
                                     "--sarvek-seed",
                                     sarvek,
                                     "--out",
                                     path};
    if (charter_anchor) args.push_back("--charter-release-anchor");
    const RunResult r = run_program(args);
    EXPECT_EQ(r.status, 0) << r.out;
    auto pin = json::parse(r.out);
    auto set = load_pinned_anchor_set(path, pin->find("sha256")->as_string());
    EXPECT_TRUE(set) << set.error().message();
    return set ? std::move(*set) : std::nullopt;
  };
  const auto anchored = manifest(true);
  ASSERT_TRUE(anchored);

  EXPECT_TRUE(policy_document::verify_content_hash(charter));
  EXPECT_EQ(policy_document::verify_signed_policy(charter, anchored), SignedPolicy::Verified);

  // Without the charter-release anchor the manifest speaks for no charter signer.
  EXPECT_EQ(policy_document::verify_signed_policy(charter, manifest(false)), SignedPolicy::NotAnchored);

  // One changed byte of the file fails both checks.
  std::string bytes = slurp(out);
  bytes.replace(bytes.find("strict"), 6, "strIct");
  const json::Value changed = *json::parse(bytes);
  const std::string content_hash = charter.find("content_hash")->as_string();
  json::Value blank = changed;
  blank.set("content_hash", json::Value::string(""));
  blank.set("signature", json::Value::string(""));
  EXPECT_EQ(policy_document::verify_content_hash(changed).error().to_string(),
            "PolicyDocument content_hash mismatch (artifact tampered): expected " + content_hash +
                ", recomputed sha256:" + openssl_sha256_hex(*json::write_canonical(blank)));
  const std::string signature_failed =
      "PolicyDocument Ed25519 signature failed to verify against the published Manifest trust anchor "
      "(signer_key_id=" +
      charter.find("signer_key_id")->as_string() + ")";
  EXPECT_EQ(policy_document::verify_signed_policy(changed, anchored).error().to_string(), signature_failed);

  // A charter signed by a foreign key: under its own key id no anchor speaks for it; claiming the
  // release key id, its signature fails.
  const crypto::SigningKey foreign = key_from_seed_text(seed_hex(9));
  const json::Value forged = cpd::sign_enforcement_plan(kPlan, cpd::kReleaseKeyLabel, foreign)->document;
  EXPECT_EQ(policy_document::verify_signed_policy(forged, anchored), SignedPolicy::NotAnchored);
  json::Value impersonating = forged;
  impersonating.set("signer_key_id", *charter.find("signer_key_id"));
  impersonating.set("signature", json::Value::string(""));
  const crypto::Digest digest = crypto::sha256_digest(*json::write_canonical(impersonating));
  impersonating.set("signature",
                    json::Value::string(base64::encode(crypto::as_chars(foreign.sign(crypto::as_chars(digest))))));
  EXPECT_EQ(policy_document::verify_signed_policy(impersonating, anchored).error().to_string(), signature_failed);
}

TEST_F(CharterPolicyDocumentCommand, RefusalsWriteNothingAndNeverShowTheSeed) {
  const std::string missing =
      "VARNEL_CHARTER_RELEASE_SEED_HEX is not set. The charter-release SECRET seed is custodied outside this "
      "repository and reaches the release pipeline only through this variable; there is no default and no "
      "fallback, because a box publishes only the pinned charter-release public key as a Manifest trust anchor.";
  const std::vector<std::string> args = {"charter-policy-document", "--plan", plan, "--out", out};

  refused(run_program_with_env(args, {std::string(kVariable)}), "charter_release_seed_missing", missing);
  refused(run_with_seed(" \t\n"), "charter_release_seed_missing", missing);
  refused(run_with_seed("\xff" + seed_hex(1).substr(2)), "charter_release_seed_missing", missing);

  // The plan is read first.
  const std::string absent = dir.file("absent.txt");
  refused(run_program_with_env({"charter-policy-document", "--plan", absent, "--out", out}, {std::string(kVariable)}),
          "plan_unreadable",
          "reading the compiled enforcement plan " + absent + ": No such file or directory (os error 2)");

  for (const std::string& seed : {std::string("zz"), seed_hex(1).substr(2), std::string(44, 'A')}) {
    const RunResult r = run_with_seed(seed);
    refused(r, "charter_release_seed_malformed", trust_anchor_build::signing_key_from_seed_text(seed).error().message);
    EXPECT_EQ(r.out.find(seed), std::string::npos) << seed;
  }

  // A seed whose key is not the pinned one is named by its public key, never by the seed.
  const std::string foreign = seed_hex(9);
  const RunResult wrong_key = run_with_seed(foreign);
  refused(wrong_key, "charter_policy_document_refused",
          "the charter-release signing key does not match the pinned public key (expected " +
              std::string(cpd::CHARTER_RELEASE_PUBLIC_KEY_HEX) + ", got " + hex::encode(key_from_seed_text(foreign).public_key()) +
              "); a box publishes only the pinned key as a Manifest anchor, so a document signed by any other key "
              "would never verify");
  EXPECT_EQ(wrong_key.out.find(foreign), std::string::npos);

  dir.write("plan.txt", "ok=1\nnot an assignment\n");
  refused(run_with_seed(release_seed), "charter_policy_document_refused",
          "the compiled enforcement plan carries a line that is not a dotted-key assignment (line 2): \"not an "
          "assignment\". The projection copies assignments verbatim and cannot group anything else; recut the plan "
          "or extend the projection deliberately.");
  dir.write("plan.txt", "# nothing\n");
  refused(run_with_seed(release_seed), "charter_policy_document_refused",
          "the compiled enforcement plan carries no assignments; refusing to sign a charter that asserts no "
          "enforcement");
}

TEST_F(CharterPolicyDocumentCommand, FailedWriteLeavesThePreviousDocumentWhole) {
  ASSERT_EQ(run_with_seed(release_seed).status, 0);
  const std::string previous = slurp(out);
  dir.write("plan.txt", std::string(kPlan) + "evidence.extra=1\n");

  // Unable to write a byte to any file: the staging file fails, the rename never happens.
  const std::string seed_file = dir.write("release.seed", release_seed);
  const RunResult full = run_shell("export " + std::string(kVariable) + "=\"$(cat '" + seed_file +
                                   "')\"\ntrap '' XFSZ\nulimit -f 0\nvv charter-policy-document --plan '" + plan +
                                   "' --out '" + out + "'");
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_EQ(full.err, "");
  EXPECT_EQ(full.out, refusal_line("write_failed", "writing " + out + ": File too large (os error 27)"));
  EXPECT_EQ(slurp(out), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("release/charters")), fs::directory_iterator()), 1);

  // A directory that cannot be made, and the plan itself as --out, are refused before anything is written.
  const std::string blocked = dir.file("plan.txt/sub/charter.json");
  const RunResult no_dir = run_program_with_env({"charter-policy-document", "--plan", plan, "--out", blocked},
                                                {std::string(kVariable) + "=" + release_seed});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_TRUE(
      no_dir.out.starts_with(R"({"error_code":"write_failed","message":"creating )" + dir.file("plan.txt/sub") + ": "))
      << no_dir.out;
  const std::string plan_bytes = slurp(plan);
  const RunResult over_plan =
      run_program_with_env({"charter-policy-document", "--plan", plan, "--out", dir.path().string() + "/./plan.txt"},
                           {std::string(kVariable) + "=" + release_seed});
  EXPECT_EQ(over_plan.status, 1);
  EXPECT_EQ(over_plan.out, refusal_line("write_failed", "refusing to write the charter over the input file " +
                                                            dir.path().string() + "/./plan.txt (--plan)"));
  EXPECT_EQ(slurp(plan), plan_bytes);
}

// An --out that names a device or FIFO is written in place and stays what it is; one that names a link
// replaces the file the link names. An existing document keeps its permissions, and one that may not
// be written is refused, untouched.
TEST_F(CharterPolicyDocumentCommand, OutThatIsNoPlainFile) {
  const std::string null_device = test_support::device_like(dir.path(), "/dev/null");
  const std::string full_device = test_support::device_like(dir.path(), "/dev/full");
  if (null_device.empty() || full_device.empty()) GTEST_SKIP() << "no device node of our own can be made";
  const auto run_to = [&](const std::string& to) {
    return run_program_with_env({"charter-policy-document", "--plan", plan, "--out", to},
                                {std::string(kVariable) + "=" + release_seed});
  };
  const auto sha256_printed = [](const RunResult& r) {
    const auto v = json::parse(r.out);
    return v && v->find("sha256") != nullptr ? v->find("sha256")->as_string() : "<no sha256 in " + r.out + ">";
  };
  refused(run_to(full_device), "write_failed", "writing " + full_device + ": No space left on device (os error 28)");
  EXPECT_TRUE(test_support::is_device_like(full_device, "/dev/full"));
  const RunResult to_null = run_to(null_device);
  EXPECT_EQ(to_null.status, 0) << to_null.out;
  EXPECT_NE(to_null.out.find(R"("path":")" + null_device + "\""), std::string::npos) << to_null.out;
  EXPECT_TRUE(test_support::is_device_like(null_device, "/dev/null"));

  test_support::FifoReader reader(dir.file("charter.fifo"));
  ASSERT_TRUE(reader.made());
  const RunResult to_fifo = run_to(reader.path());
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.out;
  EXPECT_EQ(openssl_sha256_hex(reader.finish()), sha256_printed(to_fifo));
  EXPECT_TRUE(fs::is_fifo(reader.path()));

  // A link to the previous document: the document is replaced and keeps its permissions; the link stays.
  ASSERT_EQ(run_with_seed(release_seed).status, 0);
  fs::permissions(out, fs::perms(0640));
  fs::create_symlink("release/charters/charter.json", dir.file("current.json"));
  dir.write("plan.txt", std::string(kPlan) + "evidence.extra=1\n");
  const RunResult through_link = run_to(dir.file("current.json"));
  EXPECT_EQ(through_link.status, 0) << through_link.out;
  EXPECT_TRUE(fs::is_symlink(dir.file("current.json")));
  EXPECT_EQ(openssl_sha256_hex(slurp(out)), sha256_printed(through_link));
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("release/charters")), fs::directory_iterator()), 1);

  // A document without write permission is refused as a write in place would refuse it; the superuser
  // may write it, and it keeps its mode.
  fs::permissions(out, fs::perms(0444));
  const std::string previous = slurp(out);
  dir.write("plan.txt", std::string(kPlan) + "evidence.extra=2\n");
  const RunResult read_only = run_to(dir.file("current.json"));
  if (::geteuid() == 0) {
    EXPECT_EQ(read_only.status, 0) << read_only.out;
    EXPECT_EQ(openssl_sha256_hex(slurp(out)), sha256_printed(read_only));
  } else {
    EXPECT_EQ(read_only.status, 1);
    EXPECT_EQ(read_only.out, refusal_line("write_failed",
                                          "writing " + dir.file("current.json") + ": Permission denied (os error 13)"));
    EXPECT_EQ(slurp(out), previous);
  }
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0444));
}

}  // namespace
}  // namespace varnel::cli::testing
