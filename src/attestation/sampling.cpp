// The keyed sampling function: the rate thresholds, the HMAC-SHA256 tag that decides the level (L0, L1, L2), its
// errors, and the sampling decision record as `sample` prints it.

#include "attestation/sampling.h"

#include <openssl/crypto.h>

#include <cmath>
#include <limits>

#include "core/decimal_string.h"
#include "platform/json/number.h"

namespace varnel::sampling {
namespace {

// Goes in front of the evidence bytes in the HMAC message. Changing it changes the tags, so
// decisions already recorded could no longer be recomputed.
constexpr std::string_view kTagPrefix = "sample:v1";

}  // namespace

std::string_view level_name(SampleLevel level) noexcept {
  switch (level) {
    case SampleLevel::L0: return "L0";
    case SampleLevel::L1: return "L1";
    case SampleLevel::L2: return "L2";
  }
  return "L0";
}

std::string SamplingError::to_string() const {
  switch (kind_) {
    case Kind::RateOrder:
      return "L2 rate (" + json::format_plain(p_l2_) + ") must be <= L1 rate (" + json::format_plain(p_l1_) + ")";
    case Kind::InvalidPolicyKeyHex: return "invalid policy key hex: " + hex_error_.to_string();
    case Kind::InvalidEvidenceHashHex: return "invalid evidence hash hex: " + hex_error_.to_string();
    case Kind::InvalidHmacKeyLength: return "invalid HMAC key length";
  }
  return {};
}

std::uint64_t rate_threshold(double p) noexcept {
  constexpr double kTwo64 = 18446744073709551616.0;  // 2^64, exact in a double
  const double x = std::floor(p * kTwo64);
  // The range checks must come before the cast, since converting a NaN or an out-of-range double
  // to an integer is undefined. A rate of 0.25 gives 4611686018427387904; a rate of 1 gives 2^64,
  // one more than the type holds, and is clamped.
  if (std::isnan(x) || x < 0) return 0;
  if (x >= kTwo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

std::expected<SamplingOutcome, SamplingError> evaluate_sampling(std::string_view policy_key,
                                                                std::string_view evidence_hash, double p_l1,
                                                                double p_l2) {
  if (p_l2 > p_l1) return std::unexpected(SamplingError::rate_order(p_l1, p_l2));
  auto key = hex::decode(policy_key);
  if (!key) return std::unexpected(SamplingError::invalid_policy_key_hex(key.error()));
  auto evidence = hex::decode(evidence_hash);
  if (!evidence) return std::unexpected(SamplingError::invalid_evidence_hash_hex(evidence.error()));

  std::string message(kTagPrefix);
  message += *evidence;
  SamplingOutcome out;
  out.prf_tag = crypto::hmac_sha256(*key, message);
  // The policy key is a secret: whoever holds it can steer which evidence is sampled.
  OPENSSL_cleanse(key->data(), key->size());
  // Relies on sample_value starting at 0. The first tag byte ends up in the top 8 bits: a tag that
  // opens with 0x40 and seven zero bytes gives 2^62.
  for (std::size_t i = 0; i < 8; ++i) out.sample_value = (out.sample_value << 8) | out.prf_tag[i];

  // L2 is tested first because its range lies inside that of L1. With p_l2 0.1 and p_l1 0.5, about
  // a tenth of the values give L2, the next four tenths L1 and the rest L0. The threshold itself
  // is included, so a rate of 1 also takes the largest value.
  if (out.sample_value <= rate_threshold(p_l2))
    out.level = SampleLevel::L2;
  else if (out.sample_value <= rate_threshold(p_l1))
    out.level = SampleLevel::L1;
  else
    out.level = SampleLevel::L0;
  return out;
}

json::Value SamplingDecisionRecord::to_value() const {
  json::Value v = json::Value::object();
  v.set("level", json::Value::string(level));
  // Written as text because a JSON reader that keeps numbers as doubles is exact only up to 2^53.
  v.set("sample_value", decimal_string::write_u64(sample_value));
  v.set("prf_tag", json::Value::string(prf_tag));
  return v;
}

}  // namespace varnel::sampling
