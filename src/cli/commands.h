#pragma once
// One handler per subcommand, declared in the order of the command table and of the dispatch. A handler
// prints its one result line and returns how the run ends, or returns the failure that the entry
// reports (cli/outcome.h). The handlers live in one file per command family.

#include <string_view>

#include "cli/command.h"
#include "cli/outcome.h"
#include "platform/error.h"

namespace varnel::cli {

Outcome run(const cmd::ConfigIdentity& c);             // commands_config.cpp
Outcome run(const cmd::EnforcementProjection& c);      // commands_config.cpp
Outcome run(const cmd::ConfigSeal& c);                 // commands_config.cpp
Outcome run(const cmd::Canonicalize& c);               // commands_local.cpp
Outcome run(const cmd::Hash& c);                       // commands_local.cpp
Outcome run(const cmd::DriftBaselineCanonicalize& c);  // commands_local.cpp
Outcome run(const cmd::Sign& c);                       // commands_sign.cpp
Outcome run(const cmd::Verify& c);                     // commands_verify.cpp
Outcome run(const cmd::SchemaVersion& c);              // commands_local.cpp
Outcome run(const cmd::KeyFingerprint& c);             // commands_sign.cpp
Outcome run(const cmd::SignBytes& c);                  // commands_sign.cpp
Outcome run(const cmd::VerifyChain& c);                // commands_verify.cpp
Outcome run(const cmd::DerivePolicyKey& c);            // commands_sampling.cpp
Outcome run(const cmd::Sample& c);                     // commands_sampling.cpp
Outcome run(const cmd::RotateAttestKey& c);            // commands_rotate.cpp
Outcome run(const cmd::TrustManifestFromPubkeys& c);   // commands_trust_manifest.cpp
Outcome run(const cmd::CharterPolicyDocument& c);      // commands_charter.cpp
Outcome run(const cmd::TrustManifestFromSeeds& c);     // commands_trust_manifest.cpp
Outcome run(const cmd::ScoreEpisode& c);               // commands_episode.cpp

}  // namespace varnel::cli
