// trust-manifest-from-pubkeys and trust-manifest-from-seeds, run as a caller runs them, and the manifest
// they write read back through its pin.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <functional>
#include <regex>

#include "cli/command_fixtures.h"
#include "cli/commands.h"
#include "cli/manifest_input.h"
#include "cli/output.h"
#include "cli/run_program.h"
#include "core/crypto.h"
#include "governance/charter_policy_document.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/output_file.h"
#include "special_files.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli::testing {
namespace {

namespace fs = std::filesystem;
using trust_anchor::AnchorResolution;
using trust_anchor::AnchorRole;

crypto::SigningKey numbered_key(int n) { return *trust_anchor_build::signing_key_from_seed_text(seed_hex(n)); }
std::string pub(int n) { return std::string(crypto::as_chars(numbered_key(n).public_key())); }
std::string pub_hex(int n) { return hex::encode(pub(n)); }
std::string pub_b64(int n) { return base64::encode(pub(n)); }

std::string pinned_charter_key() {
  return std::string(crypto::as_chars(*charter_policy_document::charter_release_public_key()));
}

// A run of the program started by fork and exec, with its standard output, its status and its process
// id.
struct LimitedRun {
  std::string out;
  int status = -1;
  pid_t pid = 0;
};
// Runs the program; `before_start` is called with its process id before it starts, so that a test can put
// files where a run of that process id would put its own; `no_file_space` runs it unable to write a byte
// to any file (a file-size limit of zero, its signal ignored, so a write fails with EFBIG).
LimitedRun run_forked(const std::vector<std::string>& args, bool no_file_space,
                      const std::function<void(pid_t)>& before_start = {}) {
  int pipe_fds[2], start_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  if (::pipe(start_fds) != 0) return {};
  std::vector<std::string> all = {program_path()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(start_fds[1]);
    char go;
    while (::read(start_fds[0], &go, 1) < 0 && errno == EINTR) {
    }
    ::close(start_fds[0]);
    if (no_file_space) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ::close(start_fds[0]);
  if (before_start) before_start(pid);
  ::close(start_fds[1]);
  LimitedRun r;
  r.pid = pid;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}
LimitedRun run_without_file_space(const std::vector<std::string>& args) { return run_forked(args, true); }

class TrustManifestCommands : public ::testing::Test {
 protected:
  TempDir dir;
  // artifact / manifest seed 1, attest (tovrin) seed 2, sarvek (witness) seed 3
  std::string artifact = dir.write("artifact.seed", seed_hex(1) + "\n");
  std::string attest = dir.write("attest.seed", seed_hex(2));
  std::string sarvek = dir.write("sarvek.seed", " " + seed_hex(3) + "\n");
  std::string out = dir.file("keys/trust-anchors.v1.json");

  // `base` with the options of `extra`: one that `base` already has takes the place of its value.
  static std::vector<std::string> merged(std::vector<std::string> a, const std::vector<std::string>& extra) {
    for (std::size_t i = 0; i < extra.size(); ++i) {
      auto same = extra[i].starts_with("--") ? std::ranges::find(a, extra[i]) : a.end();
      if (same != a.end() && i + 1 < extra.size()) {
        *(same + 1) = extra[++i];
      } else {
        a.push_back(extra[i]);
      }
    }
    return a;
  }
  // The three seeds and --out, with `extra` merged in.
  std::vector<std::string> seeds_args(const std::vector<std::string>& extra = {}) const {
    return merged({"trust-manifest-from-seeds", "--artifact-seed", artifact, "--attest-seed", attest, "--sarvek-seed",
                   sarvek, "--out", out},
                  extra);
  }
  std::vector<std::string> pubkeys_args(const std::vector<std::string>& extra = {}) const {
    return merged({"trust-manifest-from-pubkeys", "--manifest-seed", artifact, "--out", out}, extra);
  }

  // A successful run: its canonical result line, parsed.
  json::Value succeed(const std::vector<std::string>& args, std::string_view in = {}) {
    const RunResult r = run_program(args, in);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    auto v = json::parse(r.out);
    EXPECT_TRUE(v.has_value()) << r.out;
    if (!v) return json::Value();
    EXPECT_EQ(*json::write_canonical(*v) + "\n", r.out);
    return *v;
  }

  // A refusal: one canonical line on standard output, status 1, and no manifest written.
  void refused(const std::vector<std::string>& args, std::string_view code, const std::string& message,
               std::string_view in = {}) {
    const RunResult r = run_program(args, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, refusal_line(code, message));
    EXPECT_FALSE(fs::exists(out)) << code;
  }
};

TEST_F(TrustManifestCommands, FromSeedsWritesAStablePinnedManifest) {
  const json::Value result = succeed(seeds_args());
  const std::string bytes = slurp(out);
  EXPECT_EQ(result.find("path")->as_string(), out);
  EXPECT_EQ(result.find("sha256")->as_string(), crypto::sha256_hex(bytes));
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("keys")), fs::directory_iterator()), 1);

  // The file is the library's byte-stable form of the same keys; a second run writes the same bytes.
  auto manifest = trust_anchor_build::build_from_seeds(numbered_key(1), numbered_key(2), numbered_key(3), false,
                                                       std::nullopt, {}, std::nullopt);
  EXPECT_EQ(bytes, *trust_anchor_build::stable_manifest_bytes(*manifest));
  const json::Value again = succeed(seeds_args());
  EXPECT_EQ(slurp(out), bytes);
  EXPECT_EQ(again, result);

  // The success object lists each anchor as the file holds it.
  const json::Array& listed = result.find("anchors")->as_array();
  ASSERT_EQ(listed.size(), 3u);
  const char* roles[] = {"witness", "tovrin", "manifest"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(listed[i].find("role")->as_string(), roles[i]);
    EXPECT_EQ(listed[i].find("key_id")->as_string(), manifest->anchors[i].key_id);
    EXPECT_EQ(listed[i].find("public_key")->as_string(), manifest->anchors[i].public_key);
  }

  // Read back through the pin (upper case, surrounding blanks): verified, each anchor under its role.
  std::string pin = result.find("sha256")->as_string();
  for (char& c : pin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto set = load_pinned_anchor_set(out, " " + pin + "\t");
  ASSERT_TRUE(set.has_value()) << set.error().message();
  ASSERT_TRUE(set->has_value());
  const AnchorRole expected_roles[] = {AnchorRole::Witness, AnchorRole::Tovrin, AnchorRole::Manifest};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::array accepted = {expected_roles[i]};
    EXPECT_EQ((*set)->resolve(listed[i].find("public_key")->as_string(), accepted),
              (trust_anchor::Resolution{AnchorResolution::Anchored, expected_roles[i]}));
  }

  // --independent marks the witness, and only it.
  const json::Value independent = succeed(seeds_args({"--independent"}));
  auto marked = load_pinned_anchor_set(out, independent.find("sha256")->as_string());
  ASSERT_TRUE(marked.has_value());
  const std::array witness_roles = {AnchorRole::Witness, AnchorRole::ReceiptService};
  EXPECT_EQ((*marked)->resolve(pub_b64(3), witness_roles).code, AnchorResolution::AnchoredIndependent);
  EXPECT_NE(independent.find("sha256")->as_string(), result.find("sha256")->as_string());
}

TEST_F(TrustManifestCommands, FromPubkeysWithEveryOptionalAnchor) {
  const std::string registry = dir.write(
      "registry.json", R"({"model_signer":[{"key_id":"m","public_key":")" + pub_b64(10) +
                           R"(","status":"active","not_after":"x"}],"catalog_signer":[{"key_id":"c","public_key":")" +
                           pub_b64(11) + R"(","status":"retired","not_after":"x"}],"_note":"public only"})");
  // Witness as base64 through the hex option, tovrin from its seed, manifest seed from standard input.
  const json::Value result = succeed({"trust-manifest-from-pubkeys", "--witness-pubkey-hex", " " + pub_b64(3),
                                      "--tovrin-seed", attest, "--manifest-seed", "-", "--signer-registry", registry,
                                      "--binding-signer-pubkey", pub_hex(20), "--capability-issuer-pubkey", pub_b64(21),
                                      "--mint-issuer-pubkey", pub_hex(22), "--charter-release-anchor", "--out", out},
                                     seed_hex(1) + "\n");
  const std::pair<const char*, std::string> expected[] = {
      {"witness", pub(3)},         {"tovrin", pub(2)},
      {"manifest", pub(1)},        {"model_signer", pub(10)},
      {"binding_signer", pub(20)}, {"capability_issuer", pub(21)},
      {"mint_issuer", pub(22)},    {"manifest", pinned_charter_key()}};
  const json::Array& listed = result.find("anchors")->as_array();
  ASSERT_EQ(listed.size(), std::size(expected));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].find("role")->as_string(), expected[i].first);
    EXPECT_EQ(listed[i].find("public_key")->as_string(), base64::encode(expected[i].second)) << i;
  }
  // The observed witness is independent: the file says so on that anchor alone.
  const std::string bytes = slurp(out);
  EXPECT_EQ(bytes.find("\"independent\": true"), bytes.rfind("\"independent\": true"));
  auto set = load_pinned_anchor_set(out, result.find("sha256")->as_string());
  ASSERT_TRUE(set.has_value()) << set.error().message();
  EXPECT_TRUE((*set)->anchors[0].independent);

  // "--tovrin-seed -" names a file called "-"; "--manifest-seed -" standard input.
  dir.write("-", seed_hex(2));
  const RunResult dash = run_program({"trust-manifest-from-pubkeys", "--witness-pubkey", pub_hex(3), "--tovrin-seed",
                                      "-", "--manifest-seed", "-", "--out", "m.json"},
                                     seed_hex(1), dir.path());
  EXPECT_EQ(dash.status, 0) << dash.out;
  EXPECT_TRUE(dash.out.find(R"("path":"m.json")") != std::string::npos) << dash.out;
}

TEST_F(TrustManifestCommands, ThePinGuardsTheBytes) {
  const std::string pin = succeed(seeds_args()).find("sha256")->as_string();
  const std::string bytes = slurp(out);
  auto message = [&](const std::optional<std::string>& p) {
    auto r = load_pinned_anchor_set(out, p);
    return r ? std::string("<ok>") : r.error().message();
  };
  EXPECT_EQ(message(std::string(64, '0')),
            "trust-anchor manifest " + out + " digest pin mismatch: expected " + std::string(64, '0') + ", got " + pin);
  EXPECT_EQ(message("sha256:" + pin),
            "trust-anchor manifest " + out + " digest pin mismatch: expected sha256:" + pin + ", got " + pin);
  const std::string missing = "trust-anchor manifest " + out +
                              " requires a digest pin (--anchor-sha256); the pin is the root of trust and cannot be "
                              "omitted";
  EXPECT_EQ(message(std::nullopt), missing);
  EXPECT_EQ(message("  "), missing);
  EXPECT_TRUE(load_pinned_anchor_set(std::nullopt, "anything")->has_value() == false);

  // Bytes that match their pin must still read and verify.
  std::string edited = bytes;
  edited[edited.find("\"status\": \"active\"") + 11] = 'A';
  dir.write("keys/edited.json", edited);
  auto edited_set = load_pinned_anchor_set(dir.file("keys/edited.json"), crypto::sha256_hex(edited));
  ASSERT_FALSE(edited_set.has_value());
  EXPECT_EQ(edited_set.error().message(), "trust-anchor manifest " + dir.file("keys/edited.json") +
                                              ": manifest self-signature invalid: signature verification failed");
  const std::string trailing = bytes + "x";
  dir.write("keys/trailing.json", trailing);
  auto trailing_set = load_pinned_anchor_set(dir.file("keys/trailing.json"), crypto::sha256_hex(trailing));
  ASSERT_FALSE(trailing_set.has_value());
  EXPECT_EQ(trailing_set.error().message(), "trust-anchor manifest " + dir.file("keys/trailing.json") +
                                                ": parsing trust-anchor set: trailing characters at line " +
                                                std::to_string(std::ranges::count(bytes, '\n') + 1) + " column 1");

  auto unreadable = load_pinned_anchor_set(dir.file("absent.json"), pin);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(), "reading trust-anchor manifest " + dir.file("absent.json"));
  EXPECT_EQ(unreadable.error().causes(), std::vector<std::string>{"No such file or directory (os error 2)"});
}

TEST_F(TrustManifestCommands, KeyAndSeedRefusals) {
  const std::string malformed = "pubkey_malformed";
  const std::vector<std::string> witness = {"--witness-pubkey", pub_hex(3)};
  const std::vector<std::string> tovrin = {"--tovrin-pubkey", pub_b64(2)};
  auto with = [&](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  refused(pubkeys_args(with(witness, {"--witness-pubkey-hex", pub_hex(3), "--tovrin-pubkey", pub_b64(2)})), malformed,
          "pass exactly one of --witness-pubkey-hex / --witness-pubkey");
  refused(pubkeys_args(tovrin), malformed,
          "a witness public key is required (--witness-pubkey or --witness-pubkey-hex)");
  refused(pubkeys_args(with(witness, {"--tovrin-pubkey", pub_b64(2), "--tovrin-seed", attest})), malformed,
          "pass exactly one of --tovrin-seed / --tovrin-pubkey");
  refused(pubkeys_args(witness), malformed, "an tovrin key is required (--tovrin-pubkey or --tovrin-seed)");

  // Public key texts, through the witness option.
  const struct {
    std::string text;
    std::string_view code;
    std::string message;
  } keys[] = {
      {"REPLACE_WITH_KEY", "pubkey_placeholder", "public key is missing or still a placeholder"},
      {"Placeholder", "pubkey_placeholder", "public key is missing or still a placeholder"},
      {"   ", "pubkey_placeholder", "public key is missing or still a placeholder"},
      {"zz", malformed, "public key is neither valid hex nor base64"},
      {base64::encode(std::string(31, 'a')), malformed, "public key must decode to exactly 32 bytes"},
      {hex::encode(std::string(16, 'a')), malformed, "public key must decode to exactly 32 bytes"},
      {std::string(64, '0'), "pubkey_all_zero", "public key cannot be all zero bytes"},
      {base64::encode(std::string(32, '\0')), "pubkey_all_zero", "public key cannot be all zero bytes"},
      // Keys that would accept forged signatures, or no signature at all.
      {"01" + std::string(62, '0'), malformed,
       "public key is a small-order Ed25519 point, under which forged signatures verify"},
      {"02" + std::string(62, '0'), malformed, "public key does not decode to an Ed25519 curve point"},
  };
  for (const auto& k : keys) refused(pubkeys_args(with(tovrin, {"--witness-pubkey", k.text})), k.code, k.message);
  // The optional keys take the same road, after the deployment keys.
  refused(pubkeys_args(with(with(witness, tovrin), {"--mint-issuer-pubkey", "placeholder"})), "pubkey_placeholder",
          "public key is missing or still a placeholder");

  // Seeds.
  const std::string raw = dir.write("raw.seed", std::string(32, '\xff'));
  const std::string text32 = dir.write("text.seed", std::string(32, 'a'));
  const std::string short_hex = dir.write("short.seed", seed_hex(1).substr(0, 62));
  refused(seeds_args({"--attest-seed", dir.file("absent.seed")}), "seed_unreadable",
          "reading seed " + dir.file("absent.seed") + ": No such file or directory (os error 2)");
  refused(seeds_args({"--sarvek-seed", raw}), "seed_unreadable",
          "reading seed " + raw + ": stream did not contain valid UTF-8");
  refused(seeds_args({"--artifact-seed", "-"}), "seed_unreadable",
          "reading seed from stdin: stream did not contain valid UTF-8", "\xff\xfe");
  refused(seeds_args({"--attest-seed", text32}), "seed_malformed", "seed must decode to 32 bytes, got 24");
  refused(seeds_args({"--binding-signer-seed", short_hex}), "seed_malformed",
          "seed is neither valid 32-byte hex nor base64");
  refused(pubkeys_args(with(witness, {"--tovrin-seed", dir.file("absent.seed")})), "seed_unreadable",
          "reading seed " + dir.file("absent.seed") + ": No such file or directory (os error 2)");
}

TEST_F(TrustManifestCommands, BuildRefusals) {
  const std::string bad_registry =
      dir.write("bad.json", R"({"model_signer":[],"catalog_signer":[],"_k":{"secret":1}})");
  refused(seeds_args({"--signer-registry", dir.file("absent.json")}), "registry_unreadable",
          "reading signer registry " + dir.file("absent.json") + ": No such file or directory (os error 2)");
  refused(seeds_args({"--signer-registry", bad_registry}), "registry_invalid",
          "registry._k carries a forbidden member 'secret': the signer registry is PUBLIC keys only, never a seed");
  refused(pubkeys_args({"--witness-pubkey", pub_hex(2), "--tovrin-pubkey", pub_b64(2)}), "witness_equals_tovrin",
          "witness and tovrin public keys must differ");
  // One seed for witness and tovrin is refused on the seed road too.
  refused(seeds_args({"--sarvek-seed", attest}), "witness_equals_tovrin", "witness and tovrin public keys must differ");
  refused(seeds_args({"--binding-signer-seed", sarvek}), "hosted_evidence_key_collision",
          "binding_signer public key must differ from the witness public key (dedicated hosted-evidence signer; "
          "decision 8 / 14)");
  refused(pubkeys_args({"--witness-pubkey", pub_hex(3), "--tovrin-pubkey", hex::encode(pinned_charter_key()),
                        "--charter-release-anchor"}),
          "charter_release_key_collision",
          "charter_release public key must differ from the tovrin public key; the charter-release anchor exists so a "
          "charter signed OFF the box can be distinguished from one minted on it (QTK-759 oracle P0.3)");
}

TEST_F(TrustManifestCommands, WriteFailuresLeaveNoPartialManifest) {
  // A file where the directory should be.
  const std::string blocker = dir.write("blocker", "x");
  const std::string under_file = blocker + "/m.json";
  const RunResult r = run_program(seeds_args({"--out", under_file}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, refusal_line("write_failed", "creating " + blocker + ": File exists (os error 17)"));

  // A directory in place of the manifest: the rename fails and the temporary file goes.
  fs::create_directories(out);
  const RunResult onto_dir = run_program(seeds_args());
  EXPECT_EQ(onto_dir.status, 1);
  EXPECT_EQ(onto_dir.out, refusal_line("write_failed", "renaming into " + out + ": Is a directory (os error 21)"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("keys")), fs::directory_iterator()), 1);

  // A refused run leaves an existing manifest untouched.
  fs::remove(out);
  succeed(seeds_args());
  const std::string before = slurp(out);
  const RunResult refused_run = run_program(seeds_args({"--sarvek-seed", attest}));
  EXPECT_EQ(refused_run.status, 1);
  EXPECT_EQ(slurp(out), before);

  // So does a write that fails: the staging file goes, and the old manifest stays whole. An unnamed
  // staging file has no name to show: the message names the manifest.
  const LimitedRun no_space = run_without_file_space(seeds_args({"--independent"}));
  EXPECT_EQ(no_space.status, 1);
  EXPECT_EQ(no_space.out, refusal_line("write_failed", "writing " + out + ": File too large (os error 27)"));
  EXPECT_EQ(slurp(out), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("keys")), fs::directory_iterator()), 1);
}

// --out naming one of the command's own inputs, by any path to the same file, is refused before anything
// is written: the seed or registry stays as it was.
TEST_F(TrustManifestCommands, OutNamingAnInputIsRefused) {
  const std::string registry = dir.write("registry.json", R"({"model_signer":[],"catalog_signer":[]})");
  const std::string binding = dir.write("binding.seed", seed_hex(20));
  fs::create_hard_link(attest, dir.file("attest.hard"));
  fs::create_symlink(sarvek, dir.file("sarvek.link"));
  auto refusal = [](const std::string& target, std::string_view option) {
    return refusal_line("write_failed", "refusing to write the manifest over the input file " + target + " (" +
                                            std::string(option) + ")");
  };
  const struct {
    std::vector<std::string> args;
    std::string target, input;
    std::string_view option;
  } cases[] = {
      {seeds_args({"--out", artifact}), artifact, artifact, "--artifact-seed"},
      {seeds_args({"--out", dir.file("./attest.seed")}), dir.file("./attest.seed"), attest, "--attest-seed"},
      {seeds_args({"--out", dir.file("attest.hard")}), dir.file("attest.hard"), attest, "--attest-seed"},
      {seeds_args({"--out", dir.file("sarvek.link")}), dir.file("sarvek.link"), sarvek, "--sarvek-seed"},
      {seeds_args({"--signer-registry", registry, "--out", registry}), registry, registry, "--signer-registry"},
      {seeds_args({"--binding-signer-seed", binding, "--out", binding}), binding, binding, "--binding-signer-seed"},
      {pubkeys_args({"--witness-pubkey", pub_hex(3), "--tovrin-seed", attest, "--out", attest}), attest, attest,
       "--tovrin-seed"},
      {pubkeys_args({"--witness-pubkey", pub_hex(3), "--tovrin-pubkey", pub_hex(2), "--out", artifact}), artifact,
       artifact, "--manifest-seed"},
      {pubkeys_args({"--witness-pubkey", pub_hex(3), "--tovrin-pubkey", pub_hex(2), "--signer-registry", registry,
                     "--out", registry}),
       registry, registry, "--signer-registry"},
  };
  for (const auto& c : cases) {
    const std::string before = slurp(c.input);
    const RunResult r = run_program(c.args);
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, refusal(c.target, c.option));
    EXPECT_EQ(slurp(c.input), before) << c.target;
  }
  // A seed read from standard input is no file: a file named "-" is free to be replaced.
  dir.write("-", "old");
  const RunResult from_stdin = run_program(seeds_args({"--artifact-seed", "-", "--out", "-"}), seed_hex(1), dir.path());
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.out;
  EXPECT_EQ(crypto::sha256_hex(slurp(dir.file("-"))), json::parse(from_stdin.out)->find("sha256")->as_string());
}

// Seeds and the registry are read within a bound no real one reaches; an endless source fails as a
// read failure instead of exhausting memory.
TEST_F(TrustManifestCommands, EndlessSeedOrRegistryIsUnreadable) {
  const std::string too_large = "File too large (os error 27)";
  for (const char* option : {"--artifact-seed", "--attest-seed", "--sarvek-seed", "--binding-signer-seed",
                             "--capability-issuer-seed", "--mint-issuer-seed"})
    refused(seeds_args({option, "/dev/zero"}), "seed_unreadable", "reading seed /dev/zero: " + too_large);
  refused(pubkeys_args({"--witness-pubkey", pub_hex(3), "--tovrin-seed", "/dev/zero"}), "seed_unreadable",
          "reading seed /dev/zero: " + too_large);
  refused(seeds_args({"--artifact-seed", "-"}), "seed_unreadable", "reading seed from stdin: " + too_large,
          std::string(70'000, ' '));
  refused(seeds_args({"--signer-registry", "/dev/zero"}), "registry_unreadable",
          "reading signer registry /dev/zero: " + too_large);

  // The registry's bound is 2 MiB: exactly that is read, one byte more is not.
  std::string registry = R"({"model_signer":[],"catalog_signer":[]})";
  registry.resize(2'097'152, ' ');
  succeed(seeds_args({"--signer-registry", dir.write("exact.json", registry)}));
  fs::remove(out);
  refused(seeds_args({"--signer-registry", dir.write("over.json", registry + " ")}), "registry_unreadable",
          "reading signer registry " + dir.file("over.json") + ": " + too_large);
}

// The rename is the commit point: a directory that cannot be opened for its sync leaves the complete new
// manifest in place and reports success; a sync that fails is still a failure. Run in-process, the
// handler handing its ending back to the caller.
TEST_F(TrustManifestCommands, DirectorySyncAfterTheRename) {
  using files::testing::Step;
  const cmd::TrustManifestFromSeeds command{artifact, attest, sarvek, false, {}, {}, {}, {}, false, out};
  static int open_error, sync_error;
  files::testing::set_step_hook([](Step s) {
    return s == Step::OpenDirectory ? open_error : s == Step::SyncDirectory ? sync_error : 0;
  });
  auto run_with = [&](int on_open, int on_sync) {
    open_error = on_open;
    sync_error = on_sync;
    ::testing::internal::CaptureStdout();
    const Outcome r = run(command);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.has_value());
    return std::pair{r.value_or(ExitStatus::Usage), printed};
  };
  for (const int unopenable : {EACCES, EPERM}) {
    fs::remove(out);
    const auto [status, printed] = run_with(unopenable, 0);
    EXPECT_EQ(status, ExitStatus::Success) << printed;
    EXPECT_EQ(crypto::sha256_hex(slurp(out)), json::parse(printed)->find("sha256")->as_string());
  }
  const auto [status, printed] = run_with(0, EIO);
  files::testing::set_step_hook(nullptr);
  EXPECT_EQ(status, ExitStatus::Failure);
  EXPECT_EQ(printed, refusal_line("write_failed", "syncing " + dir.file("keys") + ": Input/output error (os error 5)"));
}

// The same through the program: a directory with write and search permission but no read permission
// takes a manifest, and a rotated seed, as a success.
TEST_F(TrustManifestCommands, DirectoryThatCannotBeReadStillTakesTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directory(dir.file("wo"));
  fs::permissions(dir.file("wo"), fs::perms::owner_write | fs::perms::owner_exec);
  const json::Value result = succeed(seeds_args({"--out", dir.file("wo/m.json")}));
  const RunResult rotated = run_program(
      {"rotate-attest-key", "--key", artifact, "--new-key", dir.file("wo/new.seed"), "--previous-chain-head", "h"});
  fs::permissions(dir.file("wo"), fs::perms::owner_all);
  EXPECT_EQ(result.find("sha256")->as_string(), crypto::sha256_hex(slurp(dir.file("wo/m.json"))));
  EXPECT_EQ(rotated.status, 0) << rotated.err;
  EXPECT_EQ(slurp(dir.file("wo/new.seed")).size(), 44u);
}

// An --out that names a device or FIFO is written in place and stays what it is (a full device refuses
// the write); one that names a link replaces the file the link names, with the manifest's own mode.
TEST_F(TrustManifestCommands, OutThatIsNoPlainFile) {
  const std::string null_device = test_support::device_like(dir.path(), "/dev/null");
  const std::string full_device = test_support::device_like(dir.path(), "/dev/full");
  if (null_device.empty() || full_device.empty()) GTEST_SKIP() << "no device node of our own can be made";
  refused(seeds_args({"--out", full_device}), "write_failed",
          "writing " + full_device + ": No space left on device (os error 28)");
  EXPECT_TRUE(test_support::is_device_like(full_device, "/dev/full"));
  const json::Value to_null = succeed(seeds_args({"--out", null_device}));
  EXPECT_EQ(to_null.find("path")->as_string(), null_device);
  EXPECT_TRUE(test_support::is_device_like(null_device, "/dev/null"));

  test_support::FifoReader reader(dir.file("manifest.fifo"));
  ASSERT_TRUE(reader.made());
  const json::Value to_fifo = succeed(seeds_args({"--out", reader.path()}));
  EXPECT_EQ(crypto::sha256_hex(reader.finish()), to_fifo.find("sha256")->as_string());
  EXPECT_TRUE(fs::is_fifo(reader.path()));

  fs::create_directories(dir.file("keys"));
  dir.write("keys/trust-anchors.v1.json", "old manifest");
  fs::permissions(out, fs::perms(0600));
  fs::create_symlink("keys/trust-anchors.v1.json", dir.file("current.json"));
  const json::Value through_link = succeed(seeds_args({"--out", dir.file("current.json")}));
  EXPECT_TRUE(fs::is_symlink(dir.file("current.json")));
  EXPECT_EQ(crypto::sha256_hex(slurp(out)), through_link.find("sha256")->as_string());
  EXPECT_EQ(through_link.find("path")->as_string(), dir.file("current.json"));
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0644));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("keys")), fs::directory_iterator()), 1);
}

// Another run of the same process id (another container on the same volume) has its staging file beside
// the manifest: it is neither removed nor written, and the manifest is still written whole.
TEST_F(TrustManifestCommands, StagingFileOfAnotherRunIsLeftAlone) {
  std::string other_run;
  const LimitedRun r = run_forked(seeds_args(), false, [&](pid_t pid) {
    fs::create_directories(dir.file("keys"));
    other_run = dir.write("keys/.trust-anchors.v1.json." + std::to_string(pid) + ".tmp", "another run's manifest");
  });
  EXPECT_EQ(r.status, 0) << r.out;
  const auto result = json::parse(r.out);
  ASSERT_TRUE(result.has_value()) << r.out;
  EXPECT_EQ(crypto::sha256_hex(slurp(out)), result->find("sha256")->as_string());
  EXPECT_EQ(slurp(other_run), "another run's manifest");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("keys")), fs::directory_iterator()), 2);
}

TEST(CharterReleaseKey, PinnedConstant) {
  auto message = [](std::string_view hex_text) {
    auto r = charter_policy_document::decode_pinned_key(hex_text);
    return r ? std::string("<ok>") : r.error().to_string();
  };
  EXPECT_EQ(message(std::string(64, 'A')), "<ok>");
  EXPECT_EQ(message(std::string(63, 'a')),
            "the pinned charter-release public key is malformed: not hex: Odd number of digits");
  EXPECT_EQ(message(std::string(62, 'a') + "zz"),
            "the pinned charter-release public key is malformed: not hex: Invalid character 'z' at position 62");
  EXPECT_EQ(message(std::string(62, 'a')),
            "the pinned charter-release public key is malformed: must decode to exactly 32 bytes");

  // The compiled-in key is the public key of the seed this build folder made, when it made one.
  const std::string seed_file = charter_release_seed_file();
  if (seed_file.empty()) GTEST_SKIP() << "built with a release key; no seed here";
  auto key = trust_anchor_build::signing_key_from_seed_text(slurp(seed_file));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(std::string(crypto::as_chars(key->public_key())), pinned_charter_key());
}

}  // namespace
}  // namespace varnel::cli::testing
