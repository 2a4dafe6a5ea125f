// The whole `varnel-verify verify` process on a typical v3 receipt record (witnessed by a receipt mint
// result, with a consistency proof and private evidence) with its context, pinned manifest and interim
// key registry, against `varnel-verify verify-chain` of the same record: the report road must cost at
// most 2x. Both processes run in turn in each iteration and are timed by their own CPU time (user and
// system, from wait4), which a busy machine does not inflate.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json/writer.h"
#include "report/witnessed_record.h"

extern char** environ;

namespace {

using namespace varnel;

constexpr double kMaxRatio = 2.0;

struct Files {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varnel-report-bench-" + std::to_string(getpid()));
  std::string record, manifest, pin, registry, context;

  Files() {
    std::filesystem::create_directories(dir);
    const std::string manifest_bytes = report_test::fixture_manifest();
    record = write("record.json", json::write_compact(report_test::minted_record()));
    manifest = write("manifest.json", manifest_bytes);
    pin = crypto::sha256_hex(manifest_bytes);
    registry = write("registry.json", report_test::registry_bytes(report_test::fixture_registry_body()));
    context = write("context.json", json::write_compact(report_test::fixture_context()));
  }
  ~Files() { std::filesystem::remove_all(dir); }

  std::string write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

// Runs the program with standard output and error sent to /dev/null; its exit status and CPU time.
struct Run {
  int status = -1;
  std::chrono::duration<double> cpu{0};
};
Run run(std::vector<std::string> args) {
  args.insert(args.begin(), VARNEL_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Run out;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) out.status = WEXITSTATUS(status);
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    out.cpu = std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

void BM_ReportVersusChain(benchmark::State& state) {
  const Files files;
  const std::vector<std::string> report = {"verify",          files.record, "--trust-anchors", files.manifest,
                                           "--anchor-sha256", files.pin,    "--key-registry",  files.registry,
                                           "--context",       files.context};
  const std::vector<std::string> chain = {"verify-chain", files.record};
  std::chrono::duration<double> report_time{0}, chain_time{0};
  for (auto _ : state) {
    const Run r = run(report);
    const Run c = run(chain);
    if (r.status != 0 || c.status != 0) {
      state.SkipWithError("a run did not succeed");
      return;
    }
    report_time += r.cpu;
    chain_time += c.cpu;
  }
  const double n = static_cast<double>(state.iterations());
  const double ratio = report_time.count() / chain_time.count();
  state.counters["verify_ms"] = report_time.count() / n * 1e3;
  state.counters["verify_chain_ms"] = chain_time.count() / n * 1e3;
  state.counters["ratio"] = ratio;
  if (ratio > kMaxRatio) state.SkipWithError("verify with its report costs more than 2x verify-chain");
}
BENCHMARK(BM_ReportVersusChain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
