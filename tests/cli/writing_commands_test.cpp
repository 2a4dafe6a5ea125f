// What every command that writes a file shares: a failure once the new file is in place is reported as
// that step ("syncing {folder}", "removing {staging file}"), never as a failed write; and a key or input
// file is never written, whatever kind of output a path resolves to while the run goes on. Run in-process,
// the writer's step hook failing a step or moving a link. Standard output is such an output too: nothing
// is printed into a key or input file, run through a shell's redirections as a caller makes them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_fixtures.h"
#include "cli/commands.h"
#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/json/reader.h"
#include "platform/output_file.h"
#include "special_files.h"

namespace varnel::cli::testing {
namespace {

namespace fs = std::filesystem;
using files::testing::Step;

// The step hook of these tests: `step` fails with `errnum` at its `nth` call (from 1), or `act` runs at it.
struct OnStep {
  Step step;
  int nth = 1;
  int errnum = 0;
  std::function<void()> act;
  int calls = 0;
};
OnStep* g_on_step = nullptr;
int dispatch(Step s) {
  if (g_on_step == nullptr || s != g_on_step->step || ++g_on_step->calls != g_on_step->nth) return 0;
  if (g_on_step->act) g_on_step->act();
  return g_on_step->errnum;
}

class WritingCommands : public ::testing::Test {
 protected:
  WritingCommands() { files::testing::set_step_hook(dispatch); }
  ~WritingCommands() override {
    files::testing::set_step_hook(nullptr);
    files::testing::set_staging_name_hook(nullptr);
    g_on_step = nullptr;
  }

  // How a run ended: the message of its refusal envelope, or of its error, and the first cause after ": ";
  // "done" when it succeeded.
  static std::string ending(const std::function<Outcome()>& run) {
    ::testing::internal::CaptureStdout();
    const Outcome r = run();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (!r) return r.error().message() + (r.error().causes().empty() ? "" : ": " + r.error().causes().front());
    auto envelope = json::parse(printed);
    if (!envelope || envelope->find("message") == nullptr) return "done";
    return envelope->find("message")->as_string();
  }

  // Each command that writes `out`, run in-process, and the number of files it writes, `out` the last.
  struct Writer {
    std::string name;
    int writes;
    std::function<Outcome(const std::string& out)> run;
  };
  std::vector<Writer> writers() {
    std::vector<Writer> all = {
        {"trust-manifest-from-seeds", 1,
         [this](const std::string& out) {
           return run(cmd::TrustManifestFromSeeds{artifact, attest, sarvek, false, {}, {}, {}, {}, false, out});
         }},
        {"rotate-attest-key --new-key", 1,
         [this](const std::string& out) {
           return run(cmd::RotateAttestKey{key, out, "h", std::nullopt});
         }},
        {"rotate-attest-key --out", 2,
         [this](const std::string& out) {
           fs::remove(dir.file("fresh.seed"));
           return run(cmd::RotateAttestKey{key, dir.file("fresh.seed"), "h", out});
         }},
    };
    if (const std::string seed_file = charter_release_seed_file(); !seed_file.empty()) {
      all.push_back({"charter-policy-document", 1, [this, seed = slurp(seed_file)](const std::string& out) {
                       ::setenv("VARNEL_CHARTER_RELEASE_SEED_HEX", seed.c_str(), 1);
                       return run(cmd::CharterPolicyDocument{plan, out});
                     }});
    }
    return all;
  }

  TempDir dir;
  std::string key = dir.write("k.seed", kRfc8032Test2SeedHex);
  std::string artifact = dir.write("a.seed", seed_hex(1));
  std::string attest = dir.write("b.seed", seed_hex(2));
  std::string sarvek = dir.write("c.seed", seed_hex(3));
  std::string plan = dir.write("plan.txt", "evidence.mode = \"strict\"\n");
};

// Once the new file is in place, a folder that fails its sync, and a staging name that cannot be removed
// (it holds the file replaced), end every command with that step's own message, and the file stays.
TEST_F(WritingCommands, AFailureOnceTheFileIsInPlaceSaysSo) {
  files::testing::set_staging_name_hook([] { return std::string("0123456789abcdef"); });
  fs::create_directory(dir.file("out"));
  for (const Writer& w : writers()) {
    const std::string out = dir.file("out/written");
    const std::string staging = dir.file("out/.written." + std::to_string(::getpid()) + ".0123456789abcdef.tmp");
    for (const Step step : {Step::SyncDirectory, Step::Remove}) {
      dir.write("out/written", "old");
      OnStep failing{step, step == Step::SyncDirectory ? w.writes : 1, EIO, {}};
      g_on_step = &failing;
      const std::string ended = ending([&] { return w.run(out); });
      g_on_step = nullptr;
      EXPECT_EQ(ended, (step == Step::SyncDirectory ? "syncing " + dir.file("out") : "removing " + staging) +
                           ": Input/output error (os error 5)")
          << w.name;
      EXPECT_NE(slurp(out), "old") << w.name << ": the new file is in place";
      fs::remove_all(dir.file("out"));
      fs::create_directory(dir.file("out"));
    }
  }
}

// A key or seed read through a descriptor of the run's own (/proc/self/fd/N, as /dev/stdin on a shell's
// 0<>k.seed) is never written, not even when --out, a link to a new name when the run looks at it, is
// pointed at that descriptor while the output is written: the write fails "File exists", the key whole.
TEST_F(WritingCommands, AKeyIsNeverWrittenThroughADescriptorAnOutputLeadsToMeanwhile) {
  const int key_fd = ::open(key.c_str(), O_RDWR | O_CLOEXEC);
  const int seed_fd = ::open(artifact.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(key_fd >= 0 && seed_fd >= 0);
  const std::string key_name = "/proc/self/fd/" + std::to_string(key_fd);
  const std::string seed_name = "/proc/self/fd/" + std::to_string(seed_fd);
  const std::string link = dir.file("out.link");
  const struct {
    std::string name;
    std::string pointed_at;
    int nth_sync;  // the sync of the staging file of the write that --out names
    std::function<Outcome()> run;
  } cases[] = {
      {"rotate-attest-key", key_name, 2,
       [&] {
         return run(cmd::RotateAttestKey{key_name, dir.file("new.seed"), "h", link});
       }},
      {"trust-manifest-from-seeds", seed_name, 1,
       [&] {
         return run(cmd::TrustManifestFromSeeds{seed_name, attest, sarvek, false, {}, {}, {}, {}, false, link});
       }},
  };
  for (const auto& c : cases) {
    fs::create_symlink("new.json", link);
    OnStep pointing{Step::Sync, c.nth_sync, 0, [&] {
                      fs::remove(link);
                      fs::create_symlink(c.pointed_at, link);
                    }};
    g_on_step = &pointing;
    EXPECT_EQ(ending(c.run), "writing " + link + ": File exists (os error 17)") << c.name;
    g_on_step = nullptr;
    EXPECT_EQ(slurp(key), kRfc8032Test2SeedHex) << c.name;
    EXPECT_EQ(slurp(artifact), seed_hex(1)) << c.name;
    EXPECT_FALSE(fs::exists(dir.file("new.json"))) << c.name;
    fs::remove(link);
  }
  ::close(key_fd);
  ::close(seed_fd);
}

// A process that may only read the outputs (as the superuser runs it: another user; otherwise another
// process of the same user) holds read locks on them, of a process and of an open file description, and
// shared flocks, for as long as the runs last: every command replaces its output while those locks are
// held. A rotation locks the seed it replaces, which only whoever may read it can hold up: the seed,
// mode 0600, is open to that process only where it runs as the seed's owner, and is then left out.
TEST_F(WritingCommands, LocksOfAReaderOfTheOutputsHoldUpNoWrite) {
  fs::permissions(dir.path(), fs::perms(0755));
  const std::vector<std::string> outputs = {"m.json", "doc.json", "att.json", "nk"};
  for (const std::string& name : outputs) {
    dir.write(name, "old");
    fs::permissions(dir.file(name), fs::perms(name == "nk" ? 0600 : 0644));
  }
  std::vector<std::string> readable;
  for (const std::string& name : outputs)
    if (name != "nk" || ::geteuid() == 0) readable.push_back(dir.file(name));
  test_support::LockingReader reader(readable, {});
  EXPECT_EQ(reader.taken(), 9) << "every lock taken on the three outputs it may read";

  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> runs = {
      {{"trust-manifest-from-seeds", "--artifact-seed", artifact, "--attest-seed", attest, "--sarvek-seed", sarvek,
        "--out", dir.file("m.json")},
       {}},
      {{"rotate-attest-key", "--key", key, "--new-key", dir.file("nk"), "--previous-chain-head", "h", "--out",
        dir.file("att.json")},
       {}},
  };
  if (const std::string seed_file = charter_release_seed_file(); !seed_file.empty()) {
    runs.push_back({{"charter-policy-document", "--plan", plan, "--out", dir.file("doc.json")},
                    {"VARNEL_CHARTER_RELEASE_SEED_HEX=" + slurp(seed_file)}});
  }
  for (const auto& [args, env] : runs) {
    const RunResult r = run_program_with_env(args, env);
    EXPECT_EQ(r.status, 0) << args.front() << ": " << r.out << r.err;
  }
  EXPECT_TRUE(reader.release()) << "the locks were held until every run was done";
  for (const std::string& name : outputs) {
    if (name == "doc.json" && charter_release_seed_file().empty()) continue;
    EXPECT_NE(slurp(dir.file(name)), "old") << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), static_cast<std::ptrdiff_t>(9))
      << "the outputs and the inputs, and nothing else";
}

// Standard output on a file the run reads or would replace, as a shell's 1>> (append) or 1<> (write in
// place from the start) opens it: the run is refused before it prints or writes anything, its message on
// standard error. That file stays byte for byte, no seed is stored, no --out made, nor its folder.
TEST_F(WritingCommands, StandardOutputOnAFileTheRunProtectsIsRefused) {
  // Each run starts from these, whatever an earlier one did.
  std::map<std::string, std::string> files = {
      {"k.seed", slurp(key)},     {"a.seed", slurp(artifact)},
      {"b.seed", slurp(attest)},  {"c.seed", slurp(sarvek)},
      {"n.seed", "older seed"},   {"registry.json", R"({"model_signer":[],"catalog_signer":[]})"},
      {"doc.json", R"({"a":1})"}, {"plan.txt", slurp(plan)},
  };
  const std::string witness = hex::encode(openssl_public_key(*hex::decode(seed_hex(3))));
  const std::string rotate = "vv rotate-attest-key --key k.seed --previous-chain-head h --new-key ";
  const std::string seeds = " --attest-seed b.seed --sarvek-seed c.seed --out new/m.json";
  const std::string from_seeds = "vv trust-manifest-from-seeds --artifact-seed ";
  const std::string from_pubkeys =
      "vv trust-manifest-from-pubkeys --witness-pubkey " + witness + " --tovrin-seed b.seed --out new/m.json";
  const auto key_of = [](std::string_view printed, std::string_view option) {
    return "Error: refusing to print the " + std::string(printed) + " on standard output, which is the key file of " +
           std::string(option) + "\n";
  };
  const auto input_of = [](std::string_view option) {
    return refusal("write_failed", "refusing to print the result on standard output, which is the input file of " +
                                       std::string(option));
  };
  struct Case {
    std::string command;
    std::string file;  // what standard output is opened on
    std::string err;
  };
  std::vector<Case> cases = {
      {rotate + "new/n.seed", "k.seed", key_of("attestation", "--key")},
      {rotate + "n.seed", "n.seed", key_of("attestation", "--new-key")},
      {from_seeds + "a.seed" + seeds, "a.seed", input_of("--artifact-seed")},
      {from_seeds + "a.seed" + seeds, "c.seed", input_of("--sarvek-seed")},
      {from_seeds + "-" + seeds + " 0<a.seed", "a.seed", input_of("--artifact-seed")},
      {from_seeds + "a.seed" + seeds + " --signer-registry registry.json", "registry.json",
       input_of("--signer-registry")},
      {from_pubkeys + " --manifest-seed a.seed", "b.seed", input_of("--tovrin-seed")},
      {from_pubkeys + " --manifest-seed - 0<a.seed", "a.seed", input_of("--manifest-seed")},
      {"vv sign --key k.seed doc.json", "k.seed", key_of("result", "--key")},
      {"vv sign-bytes --key k.seed doc.json", "k.seed", key_of("result", "--key")},
      {"vv key-fingerprint --key k.seed", "k.seed", key_of("result", "--key")},
      {"vv verify --kind lifecycle-stage --key k.seed doc.json", "k.seed", key_of("result", "--key")},
  };
  if (const std::string seed_file = charter_release_seed_file(); !seed_file.empty()) {
    files["release.seed"] = slurp(seed_file);
    cases.push_back(
        {"VARNEL_CHARTER_RELEASE_SEED_HEX=$(cat release.seed); export VARNEL_CHARTER_RELEASE_SEED_HEX; "
         "vv charter-policy-document --plan plan.txt --out new/charter.json",
         "plan.txt", input_of("--plan")});
  }
  for (const Case& c : cases) {
    for (const std::string_view opened : {" 1>>", " 1<>"}) {
      fs::remove_all(dir.file("new"));
      for (const auto& [name, bytes] : files) dir.write(name, bytes);
      const std::string script = c.command + std::string(opened) + c.file;
      const RunResult r = run_shell(script, dir.path());
      EXPECT_EQ(r.status, 1) << script;
      EXPECT_EQ(r.err, c.err) << script;
      EXPECT_EQ(slurp(dir.file(c.file)), files.at(c.file)) << script;
      EXPECT_EQ(slurp(dir.file("n.seed")), files.at("n.seed")) << script;
      EXPECT_FALSE(fs::exists(dir.file("new"))) << script;
    }
  }
}

// A refusal met before that comparison (a malformed seed or key; --out leading to standard output, here a
// link to /proc/self/fd/1) is never printed into an input either, read so far or not yet: it goes to
// standard error, and the input stays.
TEST_F(WritingCommands, ARefusalIsNeverPrintedIntoAnInput) {
  dir.write("bad.seed", "zz");
  fs::create_symlink("/proc/self/fd/1", dir.file("stdout.link"));
  const std::string malformed = refusal("seed_malformed", "seed is neither valid 32-byte hex nor base64");
  const std::string from_seeds = "vv trust-manifest-from-seeds --sarvek-seed c.seed --out m.json --artifact-seed ";
  const struct {
    std::string script;
    std::string file;
    std::string err;
  } cases[] = {
      {from_seeds + "bad.seed --attest-seed b.seed 1>>bad.seed", "bad.seed", malformed},
      {from_seeds + "a.seed --attest-seed bad.seed 1<>a.seed", "a.seed", malformed},
      {from_seeds + "- --attest-seed bad.seed 0<a.seed 1>>a.seed", "a.seed", malformed},
      {from_seeds + "bad.seed --attest-seed b.seed 1>>c.seed", "c.seed", malformed},
      {"vv trust-manifest-from-pubkeys --witness-pubkey zz --tovrin-seed b.seed --manifest-seed a.seed --out m.json "
       "1>>b.seed",
       "b.seed", refusal("pubkey_malformed", "public key is neither valid hex nor base64")},
      {"vv trust-manifest-from-seeds --artifact-seed a.seed --attest-seed b.seed --sarvek-seed c.seed "
       "--out stdout.link 1>>a.seed",
       "a.seed",
       refusal("write_failed",
               "refusing to print the result on standard output, which is the input file of "
               "--artifact-seed")},
      {"VARNEL_CHARTER_RELEASE_SEED_HEX=zz; export VARNEL_CHARTER_RELEASE_SEED_HEX; "
       "vv charter-policy-document --plan plan.txt --out m.json 1<>plan.txt",
       "plan.txt", refusal("charter_release_seed_malformed", "seed is neither valid 32-byte hex nor base64")},
  };
  const std::map<std::string, std::string> files = {{"a.seed", slurp(artifact)},
                                                    {"b.seed", slurp(attest)},
                                                    {"c.seed", slurp(sarvek)},
                                                    {"bad.seed", slurp(dir.file("bad.seed"))},
                                                    {"plan.txt", slurp(plan)}};
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    const RunResult r = run_shell(c.script, dir.path());
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
    EXPECT_EQ(slurp(dir.file(c.file)), files.at(c.file)) << c.script;
    EXPECT_FALSE(fs::exists(dir.file("m.json"))) << c.script;
  }
  // A plan this user may append to but not read: refused unread, and that refusal is not printed into it.
  if (::geteuid() == 0) return;
  fs::permissions(dir.file("plan.txt"), fs::perms(0200));
  const RunResult r = run_shell("vv charter-policy-document --plan plan.txt --out m.json 1>>plan.txt", dir.path());
  fs::permissions(dir.file("plan.txt"), fs::perms(0600));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refusal("plan_unreadable",
                           "reading the compiled enforcement plan plan.txt: Permission denied (os error 13)"));
  EXPECT_EQ(slurp(dir.file("plan.txt")), files.at("plan.txt"));
}

// Standard output on any other file is used as before: a refusal, a result line and a fingerprint are
// printed there, nothing goes to standard error; and rotate-attest-key with --out prints nothing, so
// standard output on its key stops nothing.
TEST_F(WritingCommands, StandardOutputOnAnyOtherFileIsPrintedTo) {
  dir.write("bad.seed", "zz");
  const RunResult refused = run_shell(
      "vv trust-manifest-from-seeds --artifact-seed bad.seed --attest-seed b.seed --sarvek-seed c.seed --out m.json "
      "1>>log",
      dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "");
  EXPECT_EQ(slurp(dir.file("log")), refusal("seed_malformed", "seed is neither valid 32-byte hex nor base64"));

  const RunResult from_stdin = run_shell(
      "vv trust-manifest-from-seeds --artifact-seed - --attest-seed b.seed --sarvek-seed c.seed --out m.json "
      "0<a.seed 1<>result",
      dir.path());
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  auto result = json::parse(slurp(dir.file("result")));
  ASSERT_TRUE(result && result->find("sha256") != nullptr) << slurp(dir.file("result"));
  EXPECT_EQ(result->find("sha256")->as_string(), openssl_sha256_hex(slurp(dir.file("m.json"))));

  const RunResult fingerprint = run_shell("vv key-fingerprint --key k.seed 1>>fingerprint", dir.path());
  EXPECT_EQ(fingerprint.status, 0) << fingerprint.err;
  EXPECT_EQ(slurp(dir.file("fingerprint")), run_program({"key-fingerprint", "--key", key}).out);

  const RunResult rotated =
      run_shell("vv rotate-attest-key --key k.seed --previous-chain-head h --new-key n.seed --out att.json 1>>k.seed",
                dir.path());
  EXPECT_EQ(rotated.status, 0) << rotated.err;
  EXPECT_EQ(rotated.err, "");
  EXPECT_EQ(slurp(key), kRfc8032Test2SeedHex);
  EXPECT_TRUE(json::parse(slurp(dir.file("att.json")))) << slurp(dir.file("att.json"));
  EXPECT_EQ(slurp(dir.file("n.seed")).size(), 44u);
}

// A stream is never one of the run's files: standard input and output on one character device (a node of
// the test's own that discards what is written, as /dev/null does) are the same device and inode, yet a
// refusal is printed on standard output as always. A terminal is such a device.
TEST_F(WritingCommands, AStreamIsNeverOneOfTheRunsFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser makes a device node of the test's own";
  const std::string node = test_support::device_like(dir.path(), "/dev/null");
  const int opened = node.empty() ? -1 : ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (opened < 0) GTEST_SKIP() << "no device node of the test's own can be used here";
  ::close(opened);
  const RunResult r = run_shell(
      "vv trust-manifest-from-seeds --artifact-seed - --attest-seed b.seed --sarvek-seed c.seed --out m.json "
      "0<null 1>>null",
      dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir.file("m.json")));
}

}  // namespace
}  // namespace varnel::cli::testing
