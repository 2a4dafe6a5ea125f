// Artifact verification of a v3 receipt record witnessed by a receipt mint result, with an earlier
// head of the witness log and the consistency proof from it: the whole verify_artifact call against one
// Ed25519 (ZIP 215) verification. The record checks five signatures (the attestation, the witness's
// receipt, the current head, and both heads again for the log's consistency), so the budget is three
// verifications per signature: ratio_per_signature at most 3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "artifacts/verify_state.h"
#include "core/crypto.h"
#include "report/witnessed_record.h"

#include "thread_cpu_clock.h"

namespace {

using namespace varnel;

constexpr int kSignaturesChecked = 5;

using report_test::minted_record;

struct OneSignature {
  crypto::SigningKey key = report_test::kFixtureWitness;
  std::string message = std::string(200, 'm');
  std::string signature;
  std::string public_key;
  OneSignature() {
    const crypto::Signature s = key.sign(message);
    signature = std::string(crypto::as_chars(s));
    public_key = std::string(crypto::as_chars(key.public_key()));
  }
  // The key decoded from its bytes, then the signature checked: what each check of the record does.
  bool verify() const {
    auto k = crypto::VerifyingKey::from_bytes(public_key);
    return k && crypto::ed25519_verify(*k, message, signature).has_value();
  }
};

bool record_verifies(const json::Value& record) {
  return verify_state::verify_artifact(record, nullptr).second == verify_state::VerifyState::VerifiedLocalOnly;
}

void BM_OneVerification(benchmark::State& state) {
  const OneSignature one;
  for (auto _ : state) {
    if (!one.verify()) state.SkipWithError("signature did not verify");
  }
}

void BM_ReceiptRecord(benchmark::State& state) {
  const json::Value record = minted_record();
  for (auto _ : state) {
    if (!record_verifies(record)) state.SkipWithError("record did not verify");
  }
}

// Both in turn in each iteration, so that both see the same machine state; thread CPU time.
void BM_Ratio(benchmark::State& state) {
  using Clock = ThreadCpuClock;
  const json::Value record = minted_record();
  const OneSignature one;
  Clock::duration t_one{}, t_record{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok_one = one.verify();
    const auto t1 = Clock::now();
    const bool ok_record = record_verifies(record);
    const auto t2 = Clock::now();
    if (!ok_one || !ok_record) state.SkipWithError("did not verify");
    t_one += t1 - t0;
    t_record += t2 - t1;
  }
  const double one_us = std::chrono::duration<double, std::micro>(t_one).count();
  const double record_us = std::chrono::duration<double, std::micro>(t_record).count();
  const double n = static_cast<double>(state.iterations());
  state.counters["one_verification_us"] = one_us / n;
  state.counters["record_us"] = record_us / n;
  state.counters["ratio"] = record_us / one_us;
  state.counters["ratio_per_signature"] = record_us / one_us / kSignaturesChecked;
}

BENCHMARK(BM_OneVerification);
BENCHMARK(BM_ReceiptRecord);
BENCHMARK(BM_Ratio);

}  // namespace

BENCHMARK_MAIN();
