// trust-manifest-from-pubkeys, trust-manifest-from-seeds and rotate-attest-key: trust roots and the
// attestation key, which this build does not have yet.

#include "cli/commands.h"

namespace varnel::cli {

Outcome run(const cmd::RotateAttestKey&) { return std::unexpected(not_available("rotate-attest-key")); }
Outcome run(const cmd::TrustManifestFromPubkeys&) {
  return std::unexpected(not_available("trust-manifest-from-pubkeys"));
}
Outcome run(const cmd::TrustManifestFromSeeds&) { return std::unexpected(not_available("trust-manifest-from-seeds")); }

}  // namespace varnel::cli
