// derive-policy-key and sample as callers run them.

#include <gtest/gtest.h>

#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "core/crypto.h"
#include "platform/hex.h"

namespace varnel::cli::testing {
namespace {

// Both texts contain hex letters, which the letter case check in SampleDecision needs to have
// something to change.
const std::string kKey = "5f8e3c2a9b1d4e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7";
const std::string kEvidence = "8c1f3a5b7d9e0f2a4c6e8a0b2d4f6a8c0e2a4c6e8a0b2d4f6a8c0e2a4c6e8a0b";

std::string derive(std::vector<std::string> extra) {
  std::vector<std::string> args = {"derive-policy-key"};
  args.insert(args.end(), extra.begin(), extra.end());
  const RunResult r = run_program(args);
  // Not fatal: after a failed run the caller still compares whatever was printed.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Returns the whole result without judging the status, since SampleFailures expects runs that
// fail.
RunResult sample(const std::string& key, const std::string& evidence, std::vector<std::string> rates = {}) {
  std::vector<std::string> args = {"sample", "--policy-key", key, "--evidence-hash", evidence};
  args.insert(args.end(), rates.begin(), rates.end());
  return run_program(args);
}

TEST(SamplingCommands, DerivePolicyKey) {
  // The expected key is SHA-256 over a fixed prefix followed by tenant, policy id and config
  // version, joined without separators. Hence an empty policy id equals an absent one, and "ab"
  // with "c" gives the same key as "a" with "bc".
  EXPECT_EQ(derive({"--tenant", "t"}), openssl_sha256_hex("varnel:v2:sampling:t") + "\n");
  EXPECT_EQ(derive({"--tenant", "t", "--policy-id", ""}), derive({"--tenant", "t"}));
  EXPECT_EQ(derive({"--tenant", "ab", "--policy-id", "c"}), derive({"--tenant", "a", "--policy-id", "bc"}));
  // The config version comes first on the command line but last in the hashed text, so the order
  // of the options must not affect the key.
  EXPECT_EQ(derive({"--config-version", "v3", "--tenant", "t", "--policy-id", "p"}),
            openssl_sha256_hex("varnel:v2:sampling:tpv3") + "\n");
  EXPECT_EQ(derive({"--tenant", ""}), openssl_sha256_hex("varnel:v2:sampling:") + "\n");
}

TEST(SamplingCommands, SampleDecision) {
  // The tag is computed over raw bytes: key and evidence are decoded from hex, and "sample:v1"
  // precedes the evidence.
  const crypto::Digest tag = crypto::hmac_sha256(*hex::decode(kKey), "sample:v1" + *hex::decode(kEvidence));
  std::uint64_t value = 0;
  // Reads the first eight bytes of the tag as a big-endian number: leading bytes 01 02 become
  // 0x0102 after two rounds.
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | tag[i];
  ASSERT_NE(value, 0u);
  // Tag and value depend on key and evidence, not on the rates, so one tail serves all the cases
  // and the level is the part that varies.
  const std::string tail =
      R"(","prf_tag":")" + hex::encode(tag) + R"(","sample_value":")" + std::to_string(value) + "\"}\n";

  struct Case {
    std::vector<std::string> rates;
    const char* level;
  };
  // L2 wins when both rates are 1. A NaN rate for L2 is accepted but doesn't select L2, rates
  // above 1 act as certain, and negative rates give L0. The last row also keeps L2 at or below L1,
  // as -2 is less than -1, and uses the joined form for its negative values.
  const Case cases[] = {
      {{}, "L0"},
      {{"--p-l1", "1", "--p-l2", "1"}, "L2"},
      {{"--p-l1", "1"}, "L1"},
      {{"--p-l1", "1", "--p-l2", "NaN"}, "L1"},
      {{"--p-l1", "inf", "--p-l2", "2"}, "L2"},
      {{"--p-l1=-1", "--p-l2=-2"}, "L0"},
  };
  for (const Case& c : cases) {
    const RunResult r = sample(kKey, kEvidence, c.rates);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string(R"({"level":")") + c.level + tail) << c.level;
  }

  // Letter case of the input does not matter; the printed tag is lower case.
  std::string upper_key = kKey, upper_evidence = kEvidence;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& ch : upper_key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (char& ch : upper_evidence) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(sample(upper_key, upper_evidence).out, sample(kKey, kEvidence).out);

  // Exponent notation reads as the same double as decimal notation.
  EXPECT_EQ(sample(kKey, kEvidence, {"--p-l1", "2.5e-1"}).out, sample(kKey, kEvidence, {"--p-l1", "0.25"}).out);

  // Empty key and evidence: HMAC with an empty key over "sample:v1" alone.
  const RunResult empty = sample("", "");
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find(R"("prf_tag":")" + hex::encode(crypto::hmac_sha256("", "sample:v1")) + "\""),
            std::string::npos);
}

TEST(SamplingCommands, SampleFailures) {
  struct Case {
    std::string key, evidence;
    std::vector<std::string> rates;
    std::string err;
  };
  // The rows also fix which error is reported first. "abc" with "zz" has bad hex twice, yet the
  // rates are reported; "abcg" with "0g" reports the key before the evidence. Positions count from
  // 0, so the 'g' in "abcg" is at 3, and 1e-7 is printed in full as 0.0000001.
  const Case cases[] = {
      {kKey,
       kEvidence,
       {"--p-l1", "0.1", "--p-l2", "0.2"},
       "Error: sampling failed: L2 rate (0.2) must be <= L1 rate (0.1)\n"},
      {"abc", "zz", {"--p-l2", "1e-7"}, "Error: sampling failed: L2 rate (0.0000001) must be <= L1 rate (0)\n"},
      {kKey, kEvidence, {"--p-l2", "inf"}, "Error: sampling failed: L2 rate (inf) must be <= L1 rate (0)\n"},
      {"abc", kEvidence, {}, "Error: sampling failed: invalid policy key hex: Odd number of digits\n"},
      {"abcg", "0g", {}, "Error: sampling failed: invalid policy key hex: Invalid character 'g' at position 3\n"},
      {kKey, "0g", {}, "Error: sampling failed: invalid evidence hash hex: Invalid character 'g' at position 1\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = sample(c.key, c.evidence, c.rates);
    EXPECT_EQ(r.status, 1) << c.err;
    // A failed run must leave standard output empty, so that a caller reading it never takes an
    // error for a decision.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace varnel::cli::testing
