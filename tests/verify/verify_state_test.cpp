/*
 * Checks that verdicts and artifact kinds keep their numeric positions and names, by casting each
 * index to the enum and comparing with a fixed list.
 */
#include "verify/verify_state.h"

#include <gtest/gtest.h>

#include <string_view>

namespace varnel::verify_state {
namespace {

// The names in their contractual order: callers compare verdicts by position.
TEST(VerifyState, NamesInOrderAndSuccess) {
  constexpr std::string_view kVerdicts[] = {"verified_witnessed", "verified_local_only", "degraded_local_only",
                                            "incomplete_proof",   "invalid_schema",      "invalid_signature",
                                            "invalid_hash",       "legacy_artifact",     "invalid_trust_anchor",
                                            "unknown"};
  for (std::size_t i = 0; i < std::size(kVerdicts); ++i) {
    // Relies on the enumerators counting up from 0 without gaps.
    const auto state = static_cast<VerifyState>(i);
    EXPECT_EQ(name(state), kVerdicts[i]);
    // Only positions 0 and 1 are successes; `degraded_local_only`, at 2, already is not.
    EXPECT_EQ(is_success(state), i < 2) << kVerdicts[i];
  }
  // Ties the enumerator itself to its name, which the casts above do not do.
  EXPECT_EQ(name(VerifyState::Unknown), "unknown");

  constexpr std::string_view kKinds[] = {"l0_envelope_v1",   "l2_envelope_v1",  "receipt_v1",
                                         "sarvek_receipt_v2", "attestation_v2",  "attestation_v3",
                                         "receipt_record_v3", "generic_envelope", "intent_declaration",
                                         "policy_document",   "unknown"};
  // A kind inserted before the end shifts the later ones and fails here.
  for (std::size_t i = 0; i < std::size(kKinds); ++i) EXPECT_EQ(name(static_cast<ArtifactKind>(i)), kKinds[i]);
  EXPECT_EQ(name(ArtifactKind::Unknown), "unknown");
}

}  // namespace
}  // namespace varnel::verify_state
