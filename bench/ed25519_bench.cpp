// Ed25519 verification: our ZIP 215 verifier against OpenSSL's, for one key, message and signature.
// The Ratio benchmarks run both in turn in each iteration and report ours / OpenSSL's time.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/ed25519.h"

#include "thread_cpu_clock.h"

namespace {

// The key, message and signature that every benchmark here verifies. The seed and message come
// from fixed formulas, reduced modulo 256 by the casts, so each run signs the same 100 bytes with
// the same key; OpenSSL derives the public key and makes the signature.
struct Fixture {
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 64> signature{};
  std::vector<std::uint8_t> message;

  Fixture() {
    std::array<std::uint8_t, 32> seed;
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(31 * i + 5);
    for (std::size_t i = 0; i < 100; ++i) message.push_back(static_cast<std::uint8_t>(i * 13));
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t key_len = key.size(), sig_len = signature.size();
    // The chain stops at the first failure, so no later call gets a null key or context. The
    // digest argument is null because Ed25519 fixes its own hash.
    const bool ok = pkey != nullptr && ctx != nullptr && EVP_PKEY_get_raw_public_key(pkey, key.data(), &key_len) == 1 &&
                    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &sig_len, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    // Aborts only after both objects are freed; without a valid signature no timing would mean
    // anything.
    if (!ok) std::abort();
  }
};

const Fixture& fixture() {
  // Built on the first call and then shared. The benchmarks call this before their loops, so key
  // setup and signing are not timed.
  static const Fixture f;
  return f;
}

bool openssl_verify_prepared(EVP_PKEY* pkey, const Fixture& f) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Success is exactly 1: OpenSSL also reports errors with negative values, which would count as
  // true in a plain test.
  const bool ok =
      ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
      EVP_DigestVerify(ctx, f.signature.data(), f.signature.size(), f.message.data(), f.message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// The end-to-end form: builds the key object from the 32 raw bytes on every call, then does what
// the prepared form does.
bool openssl_verify(const Fixture& f) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.key.data(), f.key.size());
  const bool ok = pkey != nullptr && openssl_verify_prepared(pkey, f);
  EVP_PKEY_free(pkey);
  return ok;
}

bool ours_verify(const Fixture& f) {
  const auto point = varnel::ed25519::decode_point(f.key);
  // An empty point means that the key bytes did not decode, and counts as a failed verification.
  // The encoded key is passed along with the point because Ed25519 hashes it together with the
  // message.
  return point && varnel::ed25519::verify(*point, f.key, f.message, f.signature);
}

bool ours_verify_prepared(const varnel::ed25519::Point& point, const Fixture& f) {
  return varnel::ed25519::verify(point, f.key, f.message, f.signature);
}

void check(benchmark::State& state, bool ok) {
  // Marks the run as failed but does not leave the caller's loop.
  if (!ok) state.SkipWithError("signature did not verify");
}

void BM_OpenSsl(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) check(state, openssl_verify(f));
}

void BM_Ours(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) check(state, ours_verify(f));
}

void BM_OpenSslPrepared(benchmark::State& state) {
  const Fixture& f = fixture();
  // Made once outside the loop, so the iterations time the verification and its digest context,
  // not the loading of the key.
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.key.data(), f.key.size());
  for (auto _ : state) check(state, openssl_verify_prepared(pkey, f));
  EVP_PKEY_free(pkey);
}

void BM_OursPrepared(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto point = varnel::ed25519::decode_point(f.key);
  for (auto _ : state) check(state, ours_verify_prepared(*point, f));
}

// Runs a and b in turn, so that both see the same machine state, and reports b / a (thread CPU time).
template <typename A, typename B>
void ratio(benchmark::State& state, A&& a, B&& b) {
  using Clock = ThreadCpuClock;
  // The counter names below fix the order of the arguments: a must be the OpenSSL call and b ours.
  Clock::duration ta{}, tb{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok_a = a();
    const auto t1 = Clock::now();
    const bool ok_b = b();
    const auto t2 = Clock::now();
    // Checked after the last clock reading, so it adds to neither side.
    check(state, ok_a && ok_b);
    ta += t1 - t0;
    tb += t2 - t1;
  }
  const double a_us = std::chrono::duration<double, std::micro>(ta).count();
  const double b_us = std::chrono::duration<double, std::micro>(tb).count();
  const double n = static_cast<double>(state.iterations());
  state.counters["openssl_us"] = a_us / n;
  state.counters["ours_us"] = b_us / n;
  // A ratio of totals, not a mean of ratios: two iterations with a = 40 and 60 and b = 90 and 60
  // give 150 / 100 = 1.5, where the mean of 2.25 and 1 would be 1.625.
  state.counters["ratio"] = b_us / a_us;
}

void BM_RatioEndToEnd(benchmark::State& state) {
  const Fixture& f = fixture();
  ratio(
      state, [&] { return openssl_verify(f); }, [&] { return ours_verify(f); });
}

void BM_RatioPrepared(benchmark::State& state) {
  const Fixture& f = fixture();
  // Both sides get their key ready before the loop, so this ratio leaves out the key decoding that
  // BM_RatioEndToEnd includes on our side.
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.key.data(), f.key.size());
  const auto point = varnel::ed25519::decode_point(f.key);
  ratio(
      state, [&] { return openssl_verify_prepared(pkey, f); }, [&] { return ours_verify_prepared(*point, f); });
  EVP_PKEY_free(pkey);
}

BENCHMARK(BM_OpenSsl);
BENCHMARK(BM_Ours);
BENCHMARK(BM_OpenSslPrepared);
BENCHMARK(BM_OursPrepared);
BENCHMARK(BM_RatioEndToEnd);
BENCHMARK(BM_RatioPrepared);

}  // namespace

BENCHMARK_MAIN();
