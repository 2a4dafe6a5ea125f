/*
 * Checks how a policy key, an evidence hash and two rates lead to a sampling level. The key and
 * the hash, both given as hex, feed an HMAC whose first eight bytes become the sample value;
 * rate_threshold turns a rate into a 64-bit bound, and the level follows from holding the value
 * against the bounds of the two rates. The tests recompute the tag independently, pin the bounds
 * at their edges, then use rates just above and just below a real sample value. Error order and
 * the JSON form of a decision record follow.
 */
#include "attestation/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/hex.h"
#include "platform/json/writer.h"

namespace varnel::sampling {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

const std::string kKey = std::string(64, 'a');
const std::string kEvidence = "00112233445566778899aabbccddeeff";

std::string error_of(std::string_view key, std::string_view evidence, double p_l1, double p_l2) {
  auto r = evaluate_sampling(key, evidence, p_l1, p_l2);
  return r ? std::string("ok") : r.error().to_string();
}

// The smallest rate whose threshold reaches `value`.
double rate_reaching(std::uint64_t value) {
  // The cast rounds a large value to 53 bits, so this first guess, value / 2^64, can be slightly
  // off either way. The first loop climbs until the threshold reaches the value; the second steps
  // down while the next lower rate still reaches it.
  double p = std::ldexp(static_cast<double>(value), -64);
  while (rate_threshold(p) < value) p = std::nextafter(p, kInf);
  while (p > 0 && rate_threshold(std::nextafter(p, 0.0)) >= value) p = std::nextafter(p, 0.0);
  return p;
}

TEST(Sampling, TagAndSampleValue) {
  auto r = evaluate_sampling(kKey, kEvidence, 0, 0);
  ASSERT_TRUE(r.has_value());
  const std::string key_bytes = *hex::decode(kKey);
  // The label goes in as text, the evidence as its 16 decoded bytes and not as hex digits.
  const crypto::Digest tag = crypto::hmac_sha256(key_bytes, "sample:v1" + *hex::decode(kEvidence));
  EXPECT_EQ(r->prf_tag, tag);
  std::uint64_t expected = 0;
  // Big-endian: the tag's first byte ends up in the top eight bits.
  for (int i = 0; i < 8; ++i) expected = (expected << 8) | tag[static_cast<std::size_t>(i)];
  EXPECT_EQ(r->sample_value, expected);

  // Upper-case input decodes alike; the rates change only the level.
  auto upper = evaluate_sampling(std::string(64, 'A'), "00112233445566778899AABBCCDDEEFF", 1, 0.5);
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->prf_tag, r->prf_tag);
  EXPECT_EQ(upper->sample_value, r->sample_value);

  // Empty key and evidence are valid hex of zero bytes.
  auto empty = evaluate_sampling("", "", 0, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->prf_tag, crypto::hmac_sha256("", "sample:v1"));

  // A key of 65 bytes or more is replaced by its SHA-256, as HMAC prescribes.
  const std::string long_key(130, 'b');
  // 130 hex digits make 65 bytes, one more than the 64-byte block of SHA-256.
  const crypto::Digest hashed = crypto::sha256_digest(*hex::decode(long_key));
  EXPECT_EQ(evaluate_sampling(long_key, kEvidence, 0, 0)->prf_tag,
            evaluate_sampling(hex::encode(hashed), kEvidence, 0, 0)->prf_tag);
}

TEST(Sampling, Thresholds) {
  EXPECT_EQ(rate_threshold(0), 0u);
  EXPECT_EQ(rate_threshold(-0.0), 0u);
  EXPECT_EQ(rate_threshold(-1), 0u);
  EXPECT_EQ(rate_threshold(-kInf), 0u);
  EXPECT_EQ(rate_threshold(kNaN), 0u);
  EXPECT_EQ(rate_threshold(0.5), std::uint64_t{1} << 63);
  EXPECT_EQ(rate_threshold(std::ldexp(1.0, -64)), 1u);
  // This scales to 0.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(rate_threshold(std::ldexp(1.0, -65)), 0u);
  // The largest double below 1 is 1 - 2^-53; times 2^64 that is 2^64 - 2048, which equals kMax -
  // 2047.
  EXPECT_EQ(rate_threshold(std::nextafter(1.0, 0.0)), kMax - 2047);
  // 2^64 does not fit in 64 bits, so rates from 1 upwards stop at kMax.
  EXPECT_EQ(rate_threshold(1), kMax);
  EXPECT_EQ(rate_threshold(7.5), kMax);
  EXPECT_EQ(rate_threshold(kInf), kMax);
}

TEST(Sampling, LevelChoice) {
  const std::uint64_t v = evaluate_sampling(kKey, kEvidence, 0, 0)->sample_value;
  // With a value of 0 no rate would fall short of it, and `below` could not differ from `at`.
  ASSERT_GT(v, 0u);
  const double at = rate_reaching(v);            // T(at) >= v
  const double below = std::nextafter(at, 0.0);  // T(below) < v
  struct Case {
    double p_l1, p_l2;
    SampleLevel level;
  };
  // NaN is not an error: it counts as threshold 0, so {1, NaN} still gives L1.
  const Case cases[] = {
      {0, 0, SampleLevel::L0},         {1, 1, SampleLevel::L2},     {1, 0, SampleLevel::L1},
      {at, 0, SampleLevel::L1},        {below, 0, SampleLevel::L0}, {at, at, SampleLevel::L2},
      {below, below, SampleLevel::L0}, {1, below, SampleLevel::L1}, {-1, -2, SampleLevel::L0},
      {kNaN, 0, SampleLevel::L0},      {1, kNaN, SampleLevel::L1},  {kInf, kInf, SampleLevel::L2},
      {25, 3, SampleLevel::L2},
  };
  for (const Case& c : cases) {
    auto r = evaluate_sampling(kKey, kEvidence, c.p_l1, c.p_l2);
    ASSERT_TRUE(r.has_value()) << c.p_l1 << " " << c.p_l2;
    EXPECT_EQ(r->level, c.level) << c.p_l1 << " " << c.p_l2;
  }
}

TEST(Sampling, ErrorsInOrder) {
  struct Case {
    std::string key, evidence;
    double p_l1, p_l2;
    std::string message;
  };
  // Rows with several faults pin the order: rates, then key, then evidence. Within one hex string
  // an odd length is reported before a bad digit, as "abcg1" shows.
  const Case cases[] = {
      {kKey, kEvidence, 0.1, 0.2, "L2 rate (0.2) must be <= L1 rate (0.1)"},
      {"abc", "zz", 0.1, 0.2, "L2 rate (0.2) must be <= L1 rate (0.1)"},
      {kKey, kEvidence, 1e-7, 1, "L2 rate (1) must be <= L1 rate (0.0000001)"},
      {kKey, kEvidence, 0, kInf, "L2 rate (inf) must be <= L1 rate (0)"},
      {kKey, kEvidence, -kInf, -0.0, "L2 rate (-0) must be <= L1 rate (-inf)"},
      {kKey, kEvidence, 1e21, 1e22, "L2 rate (10000000000000000000000) must be <= L1 rate (1000000000000000000000)"},
      {"abcg1", "zz", 0, 0, "invalid policy key hex: Odd number of digits"},
      {"abcdgf", "zz", 0, 0, "invalid policy key hex: Invalid character 'g' at position 4"},
      {kKey, "0g", 0, 0, "invalid evidence hash hex: Invalid character 'g' at position 1"},
      {kKey, "0'", 0, 0, "invalid evidence hash hex: Invalid character '\\'' at position 1"},
      {kKey, "abc", 0, 0, "invalid evidence hash hex: Odd number of digits"},
      {kKey, kEvidence, 0.5, 0.5, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.key, c.evidence, c.p_l1, c.p_l2), c.message) << c.message;
}

TEST(Sampling, DecisionRecordValue) {
  const SamplingDecisionRecord record{"L1", kMax, "ab"};
  // The value is a JSON string because many readers keep numbers exact only up to 2^53.
  EXPECT_EQ(json::write_compact(record.to_value()),
            R"({"level":"L1","sample_value":"18446744073709551615","prf_tag":"ab"})");
  EXPECT_EQ(*json::write_canonical(SamplingDecisionRecord{"L0", 0, ""}.to_value()),
            R"({"level":"L0","prf_tag":"","sample_value":"0"})");
  EXPECT_EQ(level_name(SampleLevel::L0), "L0");
  EXPECT_EQ(level_name(SampleLevel::L2), "L2");
}

}  // namespace
}  // namespace varnel::sampling
