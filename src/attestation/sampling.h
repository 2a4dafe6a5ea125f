#pragma once
// The platform's keyed sampling function: from a per-policy key, one evidence hash and two rates it
// decides, deterministically, at which level (L0, L1, L2) that evidence is sampled, so that anyone
// holding the key can recompute the decision recorded in an attestation.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto.h"
#include "platform/hex.h"
#include "platform/json/value.h"

namespace varnel::sampling {

enum class SampleLevel : std::uint8_t { L0, L1, L2 };

// "L0", "L1" or "L2".
std::string_view level_name(SampleLevel level) noexcept;

struct SamplingOutcome {
  SampleLevel level = SampleLevel::L0;
  std::uint64_t sample_value = 0;  // the tag's first 8 bytes, big-endian
  crypto::Digest prf_tag{};        // HMAC-SHA256(policy key, "sample:v1" || evidence)
};

class SamplingError {
 public:
  enum class Kind : std::uint8_t { RateOrder, InvalidPolicyKeyHex, InvalidEvidenceHashHex, InvalidHmacKeyLength };

  static SamplingError rate_order(double p_l1, double p_l2) { return SamplingError(Kind::RateOrder, p_l1, p_l2, {}); }
  static SamplingError invalid_policy_key_hex(hex::DecodeError e) {
    return SamplingError(Kind::InvalidPolicyKeyHex, 0, 0, e);
  }
  static SamplingError invalid_evidence_hash_hex(hex::DecodeError e) {
    return SamplingError(Kind::InvalidEvidenceHashHex, 0, 0, e);
  }

  Kind kind() const noexcept { return kind_; }
  // "L2 rate ({p_l2}) must be <= L1 rate ({p_l1})", "invalid policy key hex: {reason}",
  // "invalid evidence hash hex: {reason}", "invalid HMAC key length".
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }

 private:
  SamplingError(Kind k, double p_l1, double p_l2, hex::DecodeError hex_error)
      : kind_(k), p_l1_(p_l1), p_l2_(p_l2), hex_error_(hex_error) {}
  Kind kind_;
  double p_l1_;
  double p_l2_;
  hex::DecodeError hex_error_;
};

// floor(p * 2^64) as an unsigned 64-bit integer: NaN and negative rates give 0, rates of 1 or more the
// maximum.
std::uint64_t rate_threshold(double p) noexcept;

// Checks in this order: the rate order (p_l2 <= p_l1; a NaN passes), the policy key's hex, the evidence
// hash's hex. Key and evidence may be of any length, the empty text included.
std::expected<SamplingOutcome, SamplingError> evaluate_sampling(std::string_view policy_key,
                                                                std::string_view evidence_hash, double p_l1,
                                                                double p_l2);

// The sampling decision as an attestation records it and `sample` prints it.
struct SamplingDecisionRecord {
  std::string level;
  std::uint64_t sample_value = 0;
  std::string prf_tag;

  // {"level": ..., "sample_value": "<decimal digits>", "prf_tag": ...}, members in this order.
  json::Value to_value() const;
};

}  // namespace varnel::sampling
