// The enforcement projection of a 2 MB configuration against the configuration identity of the same
// file, which the projection starts from. The projection must stay within 5x the identity's cost for
// every shape, including the two that once made it grow with the total length of all leaf paths:
// tables nested a hundred deep under long names, and an array of a million elements.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "governance/config_identity.h"
#include "governance/enforcement_projection.h"

#include "thread_cpu_clock.h"

namespace {

using namespace varnel;

constexpr double kMaxRatio = 5.0;

// A deployment with many term rules, drift metrics and tenants: most of it enforcing, some of it not.
std::string realistic() {
  std::string toml =
      "[server]\nlisten = \"0.0.0.0\"\nport = 8443\n\n[judge]\nenabled = true\ndaily_cap_usd = 25.0\n"
      "prompt_path = \"prompts/judge.md\"\n\n[sampling]\nl1_rate = 0.05\nl2_rate = 1e-3\n\n"
      "[controls.input.privacy_detector]\nenabled = true\non_detect = \"redact\"\n\n";
  for (int i = 0; i < 3300; ++i) {
    const std::string n = std::to_string(i);
    toml += "[[controls.input.term_rules.rules]]\nid = \"rule-" + n +
            "\"\ncase_sensitive = false\non_detect = \"flag\"\nnote = \"kept out of the projection\"\nwords = [";
    for (const char* word : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}) {
      toml += "\"" + std::string(word) + n + (std::string_view(word) == "theta" ? "\"]\n\n" : "\", ");
    }
  }
  for (int i = 0; i < 3300; ++i) {
    const std::string n = std::to_string(i);
    toml += "[[drift.metrics]]\nid = \"charter.response.metric_" + n + "\"\nwindow_days = " + std::to_string(i % 30) +
            "\nbands = [[0, 0.1], [0.1, 0.25], [0.25, 1.0]]\nmetrics_json = '{\"p50\": 1.5, \"p99\": 100000}'\n\n";
  }
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    toml += "[tenants.tenant_" + n + "]\ndisplay_name = \"Tenant " + n +
            " Health Services\"\nrate_limit_rps = " + std::to_string(i % 97) + ".5\nburst = " + std::to_string(i % 13) +
            "\nregions = [\"eu-west-1\", \"eu-central-1\"]\ncontact = \"ops-" + n + "@example.org\"\n\n";
  }
  return toml;
}

// A hundred tables nested under names of 2,000 characters each, 150,000 leaves at the bottom, all of
// them governed by the drift.metrics container rule.
std::string deep_tables() {
  std::string toml = "[drift.metrics";
  for (int level = 0; level < 100; ++level) {
    toml += ".t" + std::to_string(100 + level) + std::string(1996, 'x');
  }
  toml += "]\n";
  for (int i = 0; i < 150'000; ++i) toml += "k" + std::to_string(i) + " = 1\n";
  return toml;
}

// One array of a million elements, 2 MB, every element kept.
std::string long_array() {
  std::string toml = "[drift]\nmetrics = [";
  for (int i = 0; i < 1'000'000; ++i) toml += i == 0 ? "7" : ",7";
  return toml + "]\n";
}

// One run, both measurements: the identity of the file, then the projection of its canonical form.
void BM_ProjectionVersusIdentity(benchmark::State& state, std::string (*make)()) {
  const std::string toml = make();
  const auto rules = enforcement_projection::ConfigPathRuleSet::shipped();
  if (!rules) {
    state.SkipWithError("the shipped rule set did not build");
    return;
  }
  std::chrono::duration<double> identity_time{0}, projection_time{0};
  for (auto _ : state) {
    const auto start = ThreadCpuClock::now();
    auto identity = config_identity::canonical_config_identity(toml);
    const auto middle = ThreadCpuClock::now();
    if (!identity) {
      state.SkipWithError("the configuration has no identity");
      return;
    }
    auto digest = enforcement_projection::enforcement_config_hash(identity->canonical_json, rules->get());
    const auto end = ThreadCpuClock::now();
    if (!digest) {
      state.SkipWithError("the projection failed");
      return;
    }
    benchmark::DoNotOptimize(digest);
    identity_time += middle - start;
    projection_time += end - middle;
  }
  const double n = static_cast<double>(state.iterations());
  const double ratio = projection_time.count() / identity_time.count();
  state.counters["toml_bytes"] = static_cast<double>(toml.size());
  state.counters["identity_ms"] = identity_time.count() / n * 1e3;
  state.counters["projection_ms"] = projection_time.count() / n * 1e3;
  state.counters["ratio"] = ratio;
  if (ratio > kMaxRatio) state.SkipWithError("the projection costs more than 5x the identity of the same file");
}
BENCHMARK_CAPTURE(BM_ProjectionVersusIdentity, realistic, &realistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProjectionVersusIdentity, deep_tables, &deep_tables)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProjectionVersusIdentity, long_array, &long_array)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
