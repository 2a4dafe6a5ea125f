// What every command that writes a file shares: a failure once the new file is in place is reported as
// that step ("syncing {folder}", "removing {staging file}"), never as a failed write; and a key or input
// file is never written, whatever kind of output a path resolves to while the run goes on. Run in-process,
// the writer's step hook failing a step or moving a link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_fixtures.h"
#include "cli/commands.h"
#include "cli/run_program.h"
#include "platform/json/reader.h"
#include "platform/output_file.h"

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

}  // namespace
}  // namespace varnel::cli::testing
