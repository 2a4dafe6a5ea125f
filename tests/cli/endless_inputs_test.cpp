// Endless and very large inputs: key files are read within a bound and fail as a read failure; inputs
// without a bound that outgrow memory end in an error report and status 1, never an abort.

#include <gtest/gtest.h>

#include "cli/command_fixtures.h"
#include "cli/run_program.h"

namespace varnel::cli::testing {
namespace {

const std::string kTooLarge = "File too large (os error 27)";

std::string key_error(const std::string& path) {
  return "Error: reading key " + path + "\n\nCaused by:\n    " + kTooLarge + "\n";
}

// Every road that loads a key, from a device that never ends and from a FIFO fed without end.
TEST(EndlessInputs, KeyFilesAreReadWithinABound) {
  TempDir dir;
  const std::string seed = dir.write("seed", kRfc8032Test1SeedHex);
  const std::vector<std::vector<std::string>> commands = {
      {"key-fingerprint", "--key", "/dev/zero"},
      {"sign", "--key", "/dev/zero"},
      {"sign-bytes", "--key", "/dev/zero"},
      {"verify", "--kind", "lifecycle-stage", "--key", "/dev/zero"},
      {"rotate-attest-key", "--key", "/dev/zero", "--new-key", dir.file("new.seed"), "--previous-chain-head", "h"},
  };
  for (const auto& args : commands) {
    const RunResult r = run_program(args, "{}");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, key_error("/dev/zero")) << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.seed")));

  const RunResult fifo =
      run_shell("mkfifo key.fifo && { yes >key.fifo 2>/dev/null & vv key-fingerprint --key key.fifo; }", dir.path());
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, key_error("key.fifo"));

  // The bound is 64 KiB: a seed padded with white space to exactly that loads, one byte more does not.
  std::string padded = kRfc8032Test1SeedHex;
  padded.resize(64 * 1024, '\n');
  const RunResult exact = run_program({"key-fingerprint", "--key", dir.write("padded", padded)});
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, run_program({"key-fingerprint", "--key", seed}).out);
  const RunResult over = run_program({"key-fingerprint", "--key", dir.write("padded", padded + "\n")});
  EXPECT_EQ(over.err, key_error(dir.file("padded")));
}

// The pinned trust-anchor manifest is read within the bound of every verification input, on every road
// that takes one: an endless file fails at once, as it does on the report road.
TEST(EndlessInputs, PinnedManifestsAreReadWithinTheVerificationBound) {
  TempDir dir;
  dir.write("seed", kRfc8032Test1SeedHex);
  const std::string pin = " --anchor-sha256 " + std::string(64, '0');
  const std::string kTooLong = "Error: verification input exceeds byte limit\n";
  const std::string scripts[] = {
      "echo '{\"a\":1}' | vv sign --key seed >envelope.json && vv verify envelope.json --key seed" +
          std::string(" --trust-anchors /dev/zero") + pin,
      "vv verify envelope.json --trust-anchors /dev/zero" + pin,
      "echo '[]' | vv score-episode --stage respond --trust-anchors /dev/zero" + pin,
  };
  for (const std::string& script : scripts) {
    const RunResult r = run_shell(script, dir.path());
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err, kTooLong) << script;
    EXPECT_EQ(r.status, 1) << script;
  }
  // A manifest of exactly the bound is read (and then fails its pin); one byte more is not.
  const std::string exact = dir.write("exact.json", std::string(2'097'152, ' '));
  const RunResult at_bound = run_program({"verify", dir.file("envelope.json"), "--key", dir.file("seed"),
                                          "--trust-anchors", exact, "--anchor-sha256", std::string(64, '0')});
  EXPECT_NE(at_bound.err.find("digest pin mismatch"), std::string::npos) << at_bound.err;
  const std::string over = dir.write("over.json", std::string(2'097'153, ' '));
  const RunResult past_bound = run_program({"verify", dir.file("envelope.json"), "--key", dir.file("seed"),
                                            "--trust-anchors", over, "--anchor-sha256", std::string(64, '0')});
  EXPECT_EQ(past_bound.err, kTooLong);
  EXPECT_EQ(past_bound.status, 1);
}

// Inputs without a bound, read until the memory the process may have (a limit of the address space)
// runs out: the read fails as a read failure; running out later, while the input is worked on, ends
// with the report "Error: out of memory". Never status 134 and "terminate called ...".
TEST(EndlessInputs, RunningOutOfMemoryIsAnErrorReport) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory, so the program cannot
  // start under an address-space limit, and its allocator reports exhaustion itself instead of throwing.
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
  TempDir dir;
  dir.write("seed", kRfc8032Test1SeedHex);
  // 100 MB of address space: the program needs about 40 to start and do its ordinary work.
  const std::string limited = "ulimit -v 100000 && ";
  const std::string oom_reading = "\n\nCaused by:\n    Cannot allocate memory (os error 12)\n";
  const std::string config_unreadable =
      R"({"error_code":"config_unreadable","message":"runtime configuration identity check failed","ok":false})"
      "\n";
  const struct {
    std::string script, out, err;
  } cases[] = {
      {"vv canonicalize /dev/zero", "", "Error: reading /dev/zero" + oom_reading},
      {"vv hash /dev/zero", "", "Error: reading /dev/zero" + oom_reading},
      {"vv schema-version /dev/zero", "", "Error: reading /dev/zero" + oom_reading},
      {"vv sign --key seed /dev/zero", "", "Error: reading /dev/zero" + oom_reading},
      {"vv sign-bytes --key seed /dev/zero", "", "Error: reading /dev/zero" + oom_reading},
      {"yes | vv canonicalize", "", "Error: reading stdin" + oom_reading},
      {"yes | vv sign-bytes --key seed", "", "Error: reading stdin" + oom_reading},
      {"vv config-identity /dev/zero", config_unreadable, ""},
      {"vv config-seal --config seed --pointer /dev/zero --bundle seed",
       R"({"error_code":"artifact_unreadable","message":"active_config_revision artifact could not be read","ok":false})"
       "\n",
       ""},
      {"yes | vv enforcement-projection", config_unreadable, ""},
      // Read whole, then too large to parse: twenty megabytes of one long array.
      {"{ printf '['; yes '0,' | head -c 20000000; printf '0]'; } | vv canonicalize", "", "Error: out of memory\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_shell(limited + c.script, dir.path());
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
  // That report is not printed into the input when standard error is its file: the status alone says it.
  const RunResult into_input =
      run_shell("{ printf '['; yes '0,' | head -c 20000000; printf '0]'; } >big.json && " + limited +
                    "vv canonicalize big.json 2>>big.json; echo $? >status; tail -c 2 big.json",
                dir.path());
  EXPECT_EQ(slurp(dir.file("status")), "1\n");
  EXPECT_EQ(into_input.out, "0]");
}

}  // namespace
}  // namespace varnel::cli::testing
