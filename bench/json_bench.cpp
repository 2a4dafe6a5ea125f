// Reading and canonicalising a 2 MiB artifact against hashing the same bytes.
//
// The document is an array of records shaped like signed attestations and receipts: nested objects,
// hex digests, base64 keys and signatures, timestamps, short and long strings (some non-ASCII, some
// with escapes), integers, decimals, booleans and nulls, members in no particular order.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

#include "thread_cpu_clock.h"

namespace {

using varnel::json::kStrictInputLimit;

class Rng {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

std::string hex(Rng& rng, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kDigits[rng.below(16)];
  return s;
}

std::string base64(Rng& rng, std::size_t bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  const std::size_t chars = (bytes + 2) / 3 * 4;
  const std::size_t pad = (3 - bytes % 3) % 3;
  for (std::size_t i = 0; i < chars - pad; ++i) s += kAlphabet[rng.below(64)];
  return s + std::string(pad, '=');
}

std::string timestamp(Rng& rng) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:%02d.%06dZ", static_cast<int>(1 + rng.below(12)),
                static_cast<int>(1 + rng.below(28)), static_cast<int>(rng.below(24)), static_cast<int>(rng.below(60)),
                static_cast<int>(rng.below(60)), static_cast<int>(rng.below(1000000)));
  return buf;
}

std::string record(Rng& rng, std::size_t i) {
  static const std::array<const char*, 6> kLabels = {"\"prod\"", "\"eu-west-1\"", "\"caf\\u00e9\"",
                                                     "\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"",
                                                     "\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\"", "\"canary\""};
  const std::string id = std::to_string(i);
  std::string r = "{";
  r += "\"schema\":\"varnel.attestation.v3\",";
  r += "\"subject\":{\"name\":\"artifact-" + id + ".tar.gz\",\"digest\":{\"sha256\":\"" + hex(rng, 64) +
       "\"},\"size_bytes\":\"" + std::to_string(rng.below(1u << 30)) + "\"},";
  r += "\"issued_at\":\"" + timestamp(rng) + "\",";
  r += "\"signer_key_id\":\"" + hex(rng, 16) + "\",";
  r += "\"public_key\":\"" + base64(rng, 32) + "\",";
  r += "\"sequence\":" + std::to_string(rng.below(1000000)) + ",";
  r += "\"score\":0." + std::to_string(rng.below(1000)) + ",";
  r += "\"verified\":" + std::string(rng.below(2) ? "true" : "false") + ",";
  r += "\"witness\":null,";
  r += "\"note\":\"Record " + id +
       " was produced by the build pipeline after the policy gate passed; the operator said \\\"ship "
       "it\\\".\\nSecond line: reproducible build, hermetic toolchain, SBOM attached, no waivers "
       "requested for this release train.\",";
  r += "\"labels\":[" + std::string(kLabels[rng.below(6)]) + "," + kLabels[rng.below(6)] + "],";
  r += "\"merkle\":{\"tree_size\":\"" + std::to_string(1000000 + rng.below(1000000)) + "\",\"leaf_index\":\"" +
       std::to_string(rng.below(1000000)) + "\",\"hashes\":[\"" + hex(rng, 64) + "\",\"" + hex(rng, 64) +
       "\",\"" + hex(rng, 64) + "\"],\"root_hash\":\"" + hex(rng, 64) + "\"},";
  r += "\"metrics\":{\"latency_ms\":" + std::to_string(rng.below(100000)) + "." +
       std::to_string(rng.below(100)) + ",\"count\":" + std::to_string(rng.below(100)) +
       ",\"ratio\":1.5e-3,\"delta\":-" + std::to_string(rng.below(1000)) + ",\"big\":1.2345678901234567e30},";
  r += "\"signature\":\"" + base64(rng, 64) + "\"";
  return r + "}";
}

// An array of records just under the artifact input limit.
const std::string& document() {
  static const std::string doc = [] {
    Rng rng;
    std::string d = "[";
    for (std::size_t i = 0;; ++i) {
      std::string r = record(rng, i);
      if (d.size() + r.size() + 2 > kStrictInputLimit) break;
      if (i != 0) d += ',';
      d += r;
    }
    return d + "]";
  }();
  return doc;
}

void sha256(const std::string& bytes, unsigned char* digest) {
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
}

std::string parse_and_canonicalise(const std::string& bytes) {
  auto value = varnel::json::parse_strict(bytes);
  if (!value) std::abort();
  auto text = varnel::json::write_canonical(*value);
  if (!text) std::abort();
  return std::move(*text);
}


// One run, both measurements: the counters give each cost per document (thread CPU time) and their ratio.
void BM_CanonicalVersusSha256(benchmark::State& state) {
  using Clock = ThreadCpuClock;
  const std::string& doc = document();
  std::chrono::duration<double> hash_time{0}, json_time{0};
  for (auto _ : state) {
    unsigned char digest[32];
    const auto t0 = Clock::now();
    sha256(doc, digest);
    benchmark::DoNotOptimize(digest);
    const auto t1 = Clock::now();
    std::string canonical = parse_and_canonicalise(doc);
    benchmark::DoNotOptimize(canonical.data());
    const auto t2 = Clock::now();
    hash_time += t1 - t0;
    json_time += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
  state.counters["sha256_us"] = hash_time.count() / n * 1e6;
  state.counters["json_us"] = json_time.count() / n * 1e6;
  state.counters["ratio"] = json_time.count() / hash_time.count();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_CanonicalVersusSha256)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = varnel::json::parse_strict(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_WriteCanonical(benchmark::State& state) {
  const std::string& doc = document();
  const auto v = varnel::json::parse_strict(doc);
  for (auto _ : state) {
    auto text = varnel::json::write_canonical(*v);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_WriteCanonical)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
