// Artifact verification of a v3 receipt record witnessed by a receipt mint result, with an earlier
// head of the witness log and the consistency proof from it: the whole verify_artifact call against one
// Ed25519 (ZIP 215) verification. The record checks five signatures (the attestation, the witness's
// receipt, the current head, and both heads again for the log's consistency), so the budget is three
// verifications per signature: ratio_per_signature at most 3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "verify/merkle.h"
#include "verify/merkle_tree_builder.h"
#include "verify/sth_v2.h"
#include "verify/v1/receipt.h"
#include "verify/verify_state.h"

#include "thread_cpu_clock.h"

namespace {

using namespace varnel;

constexpr int kSignaturesChecked = 5;

json::Value fixture(const std::string& family, const std::string& name) {
  std::ifstream in(std::string(VARNEL_SOURCE_DIR) + "/tests/schemas/" + family + "/fixtures/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  auto v = json::parse(text.str());
  if (!v) std::abort();
  return std::move(*v);
}

// The witness of the fixtures: its seed is the SHA-256 of its label.
crypto::SigningKey witness() {
  const crypto::Digest seed = crypto::sha256_digest("varnel-verify fixture: witness");
  return *crypto::SigningKey::from_seed_bytes(crypto::as_chars(seed));
}

// The receipt record fixture witnessed by the mint result fixture (leaf 5 of the tenant's log of 9),
// with the log's head at 6 leaves and the consistency proof from it.
json::Value minted_record() {
  json::Value record = fixture("attestation_v3", "ReceiptRecordV3");
  const json::Value mint = fixture("receipt_mint_result", "ReceiptMintResultV2");
  std::vector<merkle::Hash> leaves;
  for (int i = 0; i < 9; ++i) leaves.push_back(merkle::hash_leaf("acme-corp entry " + std::to_string(i)));
  leaves[5] = *v1::ReceiptV1::read_from_value(*mint.find("receipt"))->leaf_hash();
  const merkle::testing::MerkleTreeBuilder log(std::move(leaves));

  sth_v2::SignedTreeHeadV2 previous{"acme-corp", 3, 6, 1733913006, hex::encode(log.subtree_root(0, 6)), {}};
  previous.signature = base64::encode(crypto::as_chars(witness().sign(*previous.signable_bytes())));
  json::Value path = json::Value::array();
  for (const merkle::Hash& h : log.consistency_path(6)) path.as_array().push_back(json::Value::string(hex::encode(h)));
  json::Value consistency = json::Value::object();
  consistency.set("previous_tree_head", *sth_v2::SignedTreeHeadV2::to_value(previous));
  consistency.set("path", std::move(path));
  record.set("sarvek", mint);
  record.set("consistency", std::move(consistency));
  return record;
}

struct OneSignature {
  crypto::SigningKey key = witness();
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
