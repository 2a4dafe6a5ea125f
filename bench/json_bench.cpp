// Reading, canonicalising and hashing the benchmark documents (documents.h) in process, against
// hashing their bytes: the tape path the hash and canonicalize commands take, and the Value path the
// record readers take. The Ratio benchmarks time both sides in each iteration (thread CPU time) and
// report the path's time over SHA-256's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/crypto.h"
#include "documents.h"
#include "platform/json/document.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

#include "thread_cpu_clock.h"

namespace {

using namespace varnel;

constexpr std::size_t kTwoMiB = 2 * 1024 * 1024;

// The first call builds all three documents, whichever is asked for, and they live until the
// program ends, so callers may keep the reference. Benchmarks call this before their loops, which
// keeps generation out of the timings.
const std::string& document(std::int64_t which) {
  static const std::string receipts = bench::receipts_document(kTwoMiB);
  static const std::string numbers = bench::numbers_document(kTwoMiB);
  static const std::string small = bench::small_document();
  // Any value other than 0 or 1 selects the small receipt; the numbers must agree with the
  // arguments set in name_documents.
  return which == 0 ? receipts : which == 1 ? numbers : small;
}

void name_documents(benchmark::internal::Benchmark* b) {
  b->ArgName("doc");  // 0 receipts 2 MiB, 1 numbers 2 MiB, 2 receipt 1 KiB
  for (int i = 0; i < 3; ++i) b->Arg(i);
}

// Parses to a Document and hands that straight to the hashing call, with no canonical text held
// here. It aborts on failure, so that a rejected document cannot pass for a fast run.
crypto::Digest hash_by_tape(const std::string& bytes) {
  auto doc = json::Document::parse(bytes);
  if (!doc) std::abort();
  auto digest = crypto::canonical_json_sha256(*doc);
  if (!digest) std::abort();
  return *digest;
}

// Unlike hash_by_tape, this builds the whole canonical text as a string first and hashes it in a
// second step.
crypto::Digest hash_by_value(const std::string& bytes) {
  auto value = json::parse(bytes);
  if (!value) std::abort();
  auto text = json::write_canonical(*value);
  if (!text) std::abort();
  return crypto::sha256_digest(*text);
}

// The path is a template argument, so each instance names its function at compile time; any
// function from the document's bytes to a digest fits.
template <crypto::Digest (*Path)(const std::string&)>
void BM_RatioToSha256(benchmark::State& state) {
  using Clock = ThreadCpuClock;
  const std::string& doc = document(state.range(0));
  std::chrono::duration<double> hash_time{0}, path_time{0};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // SHA-256 of the raw bytes is the yardstick. DoNotOptimize keeps the compiler from dropping a
    // digest that nothing reads.
    benchmark::DoNotOptimize(crypto::sha256_digest(doc));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(Path(doc));
    const auto t2 = Clock::now();
    hash_time += t1 - t0;
    path_time += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
  // The durations are in seconds, hence the factor: 0.5 s over 100 iterations is 5000
  // microseconds.
  state.counters["sha256_us"] = hash_time.count() / n * 1e6;
  state.counters["path_us"] = path_time.count() / n * 1e6;
  state.counters["ratio"] = path_time.count() / hash_time.count();
}
// Name replaces the template spelling in the reports, and Apply registers one run for each of the
// three documents.
BENCHMARK(BM_RatioToSha256<hash_by_tape>)->Name("HashByTape")->Apply(name_documents);
BENCHMARK(BM_RatioToSha256<hash_by_value>)->Name("HashByValue")->Apply(name_documents);

void BM_ParseDocument(benchmark::State& state) {
  const std::string& doc = document(state.range(0));
  // The parsed result is a temporary that dies within the iteration, so the time includes freeing
  // it.
  for (auto _ : state) benchmark::DoNotOptimize(json::Document::parse(doc));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_ParseDocument)->Apply(name_documents);

void BM_ParseValue(benchmark::State& state) {
  const std::string& doc = document(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(doc));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_ParseValue)->Apply(name_documents);

// The canonical writer over the tape, into SHA-256.
void BM_CanonicalSha256OfDocument(benchmark::State& state) {
  const std::string& doc = document(state.range(0));
  // Parsed once outside the loop, so only canonicalising and hashing are timed. Throughput still
  // counts the bytes of the input, not of the canonical form, which keeps it comparable with
  // BM_ParseDocument.
  const auto parsed = json::Document::parse(doc);
  for (auto _ : state) benchmark::DoNotOptimize(crypto::canonical_json_sha256(*parsed));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_CanonicalSha256OfDocument)->Apply(name_documents);

void BM_WriteCanonicalOfValue(benchmark::State& state) {
  const std::string& doc = document(state.range(0));
  // Together with BM_ParseValue this splits hash_by_value into its steps, leaving out the final
  // hash.
  const auto value = json::parse(doc);
  for (auto _ : state) benchmark::DoNotOptimize(json::write_canonical(*value));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(BM_WriteCanonicalOfValue)->Apply(name_documents);

}  // namespace

BENCHMARK_MAIN();
