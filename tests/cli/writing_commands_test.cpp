// What every command that writes a file shares: a failure once the new file is in place is reported as
// that step ("syncing {folder}", "removing {staging file}"), never as a failed write; and a key or input
// file is never written, whatever kind of output a path resolves to while the run goes on. Run in-process,
// the writer's step hook failing a step or moving a link. Nothing is printed, on standard output or
// standard error, into a file the run reads or will replace: run through a shell's redirections as a
// caller makes them.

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
#include "cli/inputs.h"
#include "cli/openssl_reference.h"
#include "cli/out_file.h"
#include "cli/run_files.h"
#include "cli/run_program.h"
#include "platform/files.h"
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
// place from the start) opens it: every command, for each file its arguments name (read on the road the
// run takes or not, a file an output would replace included) and for standard input's file. The run is
// refused before it reads, writes or prints anything: its message on standard error (a refusal object
// for the commands that answer through one), status 1; every file in the folder stays byte for byte, and
// nothing is made there (no seed, no --out, no folder).
TEST_F(WritingCommands, StandardOutputOnAFileTheRunReadsOrReplacesIsRefused) {
  const std::map<std::string, std::string> files = {
      {"k.seed", slurp(key)},    {"a.seed", slurp(artifact)},  {"b.seed", slurp(attest)},
      {"c.seed", slurp(sarvek)}, {"n.seed", "older seed"},     {"registry.json", "{}"},
      {"doc.json", R"({"a":1})"}, {"plan.txt", slurp(plan)},    {"out.json", "an earlier output"},
      {"c.toml", "a = 1\n"},     {"ctx.json", "{}"},           {"m.json", "{}"},
      {"env.json", R"({"payload":"x","signature":"AA==","signing_public_key":"AA=="})"},
  };
  const std::string witness = hex::encode(openssl_public_key(*hex::decode(seed_hex(3))));
  const std::string rotate = "vv rotate-attest-key --key k.seed --previous-chain-head h --new-key ";
  const std::string from_seeds = "vv trust-manifest-from-seeds --attest-seed b.seed --sarvek-seed c.seed ";
  const std::string from_pubkeys = "vv trust-manifest-from-pubkeys --witness-pubkey " + witness + " ";
  const std::string seal = "vv config-seal --config c.toml --pointer doc.json --bundle m.json";
  const auto plain = [](std::string_view what) {
    return "Error: refusing to print the result on standard output, which is " + std::string(what) + "\n";
  };
  const auto envelope = [](std::string_view what) {
    return refusal("write_failed", "refusing to print the result on standard output, which is " + std::string(what));
  };
  const struct {
    std::string command;
    std::string file;  // what standard output is opened on
    std::string err;
  } cases[] = {
      {"vv canonicalize doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv canonicalize - 0<doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv canonicalize 0<doc.json", "doc.json", plain("standard input's file")},
      {"vv hash doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv hash --artifact 0<doc.json", "doc.json", plain("standard input's file")},
      {"vv schema-version doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv drift-baseline-canonicalize doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv sign --key k.seed doc.json", "k.seed", plain("the key file of --key")},
      {"vv sign --key k.seed doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv sign-bytes --key k.seed 0<doc.json", "doc.json", plain("standard input's file")},
      {"vv sign-bytes --key k.seed doc.json", "k.seed", plain("the key file of --key")},
      {"vv key-fingerprint --key k.seed", "k.seed", plain("the key file of --key")},
      {"vv verify --key k.seed env.json", "k.seed", plain("the key file of --key")},
      {"vv verify --key k.seed env.json", "env.json", plain("the input file of INPUT")},
      {"vv verify --kind lifecycle-stage --key k.seed doc.json", "k.seed", plain("the key file of --key")},
      {"vv verify --context ctx.json doc.json", "ctx.json", plain("the input file of --context")},
      {"vv verify --key-registry registry.json doc.json", "registry.json", plain("the input file of --key-registry")},
      {"vv verify --trust-anchors m.json --anchor-sha256 00 doc.json", "m.json",
       plain("the input file of --trust-anchors")},
      {"vv verify 0<doc.json", "doc.json", plain("standard input's file")},
      {"vv verify-chain doc.json", "doc.json", plain("the input file of INPUT")},
      {"vv score-episode 0<doc.json", "doc.json", plain("standard input's file")},
      {"vv score-episode --charter doc.json --trust-anchors m.json --anchor-sha256 00 ctx.json", "doc.json",
       plain("the input file of --charter")},
      {"vv config-identity c.toml", "c.toml", envelope("the input file of INPUT")},
      {"vv config-identity 0<c.toml", "c.toml", envelope("standard input's file")},
      {"vv enforcement-projection c.toml", "c.toml", envelope("the input file of INPUT")},
      {seal, "c.toml", envelope("the input file of --config")},
      {seal, "doc.json", envelope("the input file of --pointer")},
      {seal, "m.json", envelope("the input file of --bundle")},
      {rotate + "new/n.seed", "k.seed", plain("the key file of --key")},
      {rotate + "n.seed", "n.seed", plain("the key file of --new-key")},
      {rotate + "new/n.seed --out out.json", "out.json", plain("the output file of --out")},
      {rotate + "new/n.seed --out new/att.json", "k.seed", plain("the key file of --key")},
      {from_seeds + "--artifact-seed a.seed --out new/m.json", "a.seed", envelope("the input file of --artifact-seed")},
      {from_seeds + "--artifact-seed - --out new/m.json 0<a.seed", "a.seed",
       envelope("the input file of --artifact-seed")},
      {from_seeds + "--artifact-seed a.seed --out new/m.json", "c.seed", envelope("the input file of --sarvek-seed")},
      {from_seeds + "--artifact-seed a.seed --out new/m.json --signer-registry registry.json", "registry.json",
       envelope("the input file of --signer-registry")},
      {from_seeds + "--artifact-seed a.seed --out new/m.json --mint-issuer-seed n.seed", "n.seed",
       envelope("the input file of --mint-issuer-seed")},
      {from_seeds + "--artifact-seed a.seed --out out.json", "out.json", envelope("the output file of --out")},
      // Met before any seed is read: a malformed one (this one) is never reported into it.
      {from_seeds + "--artifact-seed plan.txt --out new/m.json", "plan.txt",
       envelope("the input file of --artifact-seed")},
      {from_pubkeys + "--tovrin-seed b.seed --manifest-seed a.seed --out new/m.json", "b.seed",
       envelope("the input file of --tovrin-seed")},
      {from_pubkeys + "--tovrin-seed b.seed --manifest-seed - --out new/m.json 0<a.seed", "a.seed",
       envelope("the input file of --manifest-seed")},
      {"vv charter-policy-document --plan plan.txt --out new/charter.json", "plan.txt",
       envelope("the input file of --plan")},
      {"vv charter-policy-document --plan plan.txt --out out.json", "out.json", envelope("the output file of --out")},
  };
  for (const auto& c : cases) {
    for (const std::string_view opened : {" 1>>", " 1<>"}) {
      fs::remove_all(dir.path());
      fs::create_directory(dir.path());
      for (const auto& [name, bytes] : files) dir.write(name, bytes);
      const std::string script = c.command + std::string(opened) + c.file;
      const RunResult r = run_shell(script, dir.path());
      EXPECT_EQ(r.status, 1) << script;
      EXPECT_EQ(r.err, c.err) << script;
      std::map<std::string, std::string> now;
      for (const auto& entry : fs::directory_iterator(dir.path()))
        now[entry.path().filename().string()] = fs::is_regular_file(entry) ? slurp(entry.path().string()) : "<not a file>";
      EXPECT_EQ(now, files) << script;
    }
  }
}

// Standard error on a file the run reads (alone, or with standard output as 2>&1 puts it) is printed
// nothing: a run that fails says so by its status alone, and one that succeeds prints its result on
// standard output as ever. Standard output on such a file too refuses the run, silently then.
TEST_F(WritingCommands, StandardErrorOnAFileTheRunReadsIsPrintedNothing) {
  dir.write("doc.json", R"({"a":1})");
  const std::map<std::string, std::string> before = {
      {"k.seed", slurp(key)}, {"c.seed", slurp(sarvek)}, {"doc.json", slurp(dir.file("doc.json"))}};
  const struct {
    std::string script;
    int status;
    bool prints;  // on standard output
  } cases[] = {
      {"vv key-fingerprint --key k.seed >>k.seed 2>&1", 1, false},
      {"vv trust-manifest-from-seeds --artifact-seed k.seed --attest-seed b.seed --sarvek-seed c.seed "
       "--out m.json 1>>k.seed 2>>c.seed",
       1, false},
      {"vv sign --key k.seed missing.json 2>>k.seed", 1, false},
      {"vv verify --kind lifecycle-stage --key k.seed doc.json 2>>k.seed", 1, true},
      {"vv sign --key k.seed doc.json 2>>doc.json", 0, true},
  };
  for (const auto& c : cases) {
    const RunResult r = run_shell(c.script, dir.path());
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_EQ(!r.out.empty(), c.prints) << c.script << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.script;
    for (const auto& [name, bytes] : before) EXPECT_EQ(slurp(dir.file(name)), bytes) << c.script << ": " << name;
    EXPECT_FALSE(fs::exists(dir.file("m.json"))) << c.script;
  }
}

// One of this process's standard streams appended to the file `path` until this goes, as a shell's `>>`
// gives it to a run: what an in-process run sees as standard output or standard error.
class StreamOnFile {
 public:
  StreamOnFile(int stream, const std::string& path) : stream_(stream) {
    std::fflush(nullptr);
    saved_ = ::dup(stream);
    const int opened = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    on_file_ = saved_ >= 0 && opened >= 0 && ::dup2(opened, stream) == stream;
    if (opened >= 0) ::close(opened);
  }
  StreamOnFile(const StreamOnFile&) = delete;
  StreamOnFile& operator=(const StreamOnFile&) = delete;
  ~StreamOnFile() {
    std::fflush(nullptr);
    if (saved_ < 0) return;
    ::dup2(saved_, stream_);
    ::close(saved_);
  }
  bool on_file() const noexcept { return on_file_; }

 private:
  int stream_;
  int saved_ = -1;
  bool on_file_ = false;
};

// Should an input turn out to be standard output's file only once it is opened (a name that led
// elsewhere when the run looked, standard input read where no argument names it), nothing more is
// written or printed from then on: no folder made, no seed stored, no file replaced, no diagnostic,
// whatever the command goes on to do; only the refusal that ends the run. Here that input is noted
// in-process, standard output and standard error being files of the test's own.
TEST_F(WritingCommands, AnInputFoundToBeStandardOutputStopsEveryWrite) {
  const std::string log = dir.write("log", "");
  const std::string errors = dir.write("errors", "");
  const std::map<std::string, std::string> before = {{"k.seed", slurp(key)}, {"a.seed", slurp(artifact)}};
  std::optional<std::string> refusal;
  {
    const StreamOnFile on_out(STDOUT_FILENO, log), on_err(STDERR_FILENO, errors);
    ASSERT_TRUE(on_out.on_file() && on_err.on_file());
    const run_files::Run run = run_files::begin();
    EXPECT_TRUE(read_whole_input(log, files::kNoLimit).has_value());
    refusal = run_files::refusal();
    for (const std::string& out : {dir.file("new/att.json"), dir.file("att.json")}) {
      (void)cli::run(cmd::RotateAttestKey{key, dir.file("n.seed"), "h", out});
      (void)cli::run(cmd::RotateAttestKey{key, dir.file("new/n.seed"), "h", out});
    }
    for (const std::string& out : {dir.file("new/m.json"), dir.file("m.json")})
      (void)cli::run(cmd::TrustManifestFromSeeds{artifact, attest, sarvek, false, {}, {}, {}, {}, false, out});
    // The write itself, should a command reach it with no folder to make.
    auto direct = open_output(dir.file("direct.json"), "out");
    EXPECT_TRUE(direct && !write_output(*direct, "bytes", files::FileMode::exactly(0644), {}));
    write_stdout("a result\n");
    write_stderr("a diagnostic\n");
    write_refusal("the refusal\n");
  }
  EXPECT_EQ(slurp(errors), "the refusal\n");
  EXPECT_EQ(refusal, "refusing to print the result on standard output, which is the input file " + log);
  EXPECT_EQ(run_files::refusal(), std::nullopt) << "the run's files go with the run";
  EXPECT_EQ(slurp(log), "");
  for (const auto& [name, bytes] : before) EXPECT_EQ(slurp(dir.file(name)), bytes) << name;
  for (const std::string name : {"new", "n.seed", "att.json", "m.json", "direct.json"})
    EXPECT_FALSE(fs::exists(dir.file(name))) << name;
}

// A file an output would replace joins the run's files as the output is opened, as an input does: here
// standard output is on it by then.
TEST_F(WritingCommands, AFileAnOutputWouldReplaceIsMetAsItIsOpened) {
  const std::string out = dir.write("out.json", "an earlier output");
  std::optional<std::string> before_open, after_open;
  {
    const StreamOnFile on_out(STDOUT_FILENO, out);
    ASSERT_TRUE(on_out.on_file());
    const run_files::Run run = run_files::begin();
    before_open = run_files::refusal();
    EXPECT_TRUE(open_output(out, "out").has_value());
    after_open = run_files::refusal();
  }
  EXPECT_EQ(before_open, std::nullopt);
  EXPECT_EQ(after_open, "refusing to print the result on standard output, which is the output file " + out);
}

// Standard output on any other file is used as before: a refusal, a result line and a fingerprint are
// printed there, nothing goes to standard error.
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
