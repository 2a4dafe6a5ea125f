#pragma once
// The readiness seal: whether a configuration body is exactly the one an activation bundle sealed and the
// local active-revision pointer names. It decides by digests and identifiers alone: no keys, no files, no
// state, no clock (the readiness report's `valid_until` is not compared with any time), and no signature of
// the bundle's signature set is verified.

#include <expected>
#include <string>
#include <string_view>

#include "governance/seal_outcome.h"
#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/config_revision/active_config_revision_v1.h"

namespace varnel::seal {

// What a sealed configuration is: the bundle's revision and its digests, the body's recomputed hashes
// (equal to the sealed ones) and the bundle's self-hash.
struct SealedIdentity {
  std::string revision_id;
  std::string config_revision_sha256;
  std::string effective_config_hash;
  std::string raw_config_hash;
  std::string activation_bundle_sha256;

  friend bool operator==(const SealedIdentity&, const SealedIdentity&) = default;
};

// The detail of a refusal for a configuration body that has no identity.
inline constexpr std::string_view kConfigFileName = "varnel.toml";

// In order, the first failure being the answer: the bundle's self-hash (config_pointer_mismatch,
// "activation_bundle_sha256"); the pointer against the bundle, member by member (config_pointer_mismatch,
// the pointer member's name); the body's identity (config_candidate_unreadable, "varnel.toml"); the
// body's effective, then raw hash against the sealed ones (config_hash_mismatch, the member's name).
std::expected<SealedIdentity, outcome::Refusal> verify_seal(std::string_view config_bytes,
                                                            const schemas::ActiveConfigRevisionV1& pointer,
                                                            const schemas::ActivationBundleV1& bundle);

}  // namespace varnel::seal
