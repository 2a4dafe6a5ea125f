/*
 * Plain data between the parser and the handlers: the parser fills one struct, `Command` holds it,
 * and the visit in `app.cpp` picks the `cli::run` overload by its type. A new struct therefore
 * needs both a place in the variant and an overload, or the visit does not compile. Optional
 * fields keep "not given" apart from a given value, and flags start as false.
 */
#pragma once
// The parsed command line: one variant per subcommand, in the order of the command table, each carrying
// one field per argument in the order the table declares them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace varnel::cli {

// A file-system path exactly as received: any bytes the operating system allows, never empty.
using Path = std::string;

// The value of `--kind` on `sign` and `verify`.
enum class LifecycleKind : std::uint8_t { LifecycleStage, LifecycleWitness };

namespace cmd {

struct ConfigIdentity {
  std::optional<Path> input;
  bool verify = false;
};
struct EnforcementProjection {
  std::optional<Path> input;
  bool show_projection = false;
};
// All three share one type, so a positional initializer with two of them swapped still compiles.
struct ConfigSeal {
  Path config;
  Path pointer;
  Path bundle;
};
struct Canonicalize {
  std::optional<Path> input;
};
struct Hash {
  std::optional<Path> input;
  bool artifact = false;
};
struct DriftBaselineCanonicalize {
  std::optional<Path> input;
};
struct Sign {
  std::optional<Path> input;
  Path key;
  std::optional<LifecycleKind> kind;
};
// Without `root` the identifier check passes at once; with it, an artifact that has no string
// identifier fails, since an absent identifier equals no text. An empty `kind` is the only sign
// that `--kind` was not given.
struct Verify {
  std::optional<Path> input;
  std::optional<std::string> root;
  std::optional<Path> key;
  std::optional<Path> trust_anchors;
  std::optional<std::string> anchor_sha256;
  std::optional<Path> context;
  std::optional<Path> key_registry;
  std::optional<LifecycleKind> kind;
};
struct SchemaVersion {
  std::optional<Path> input;
};
struct KeyFingerprint {
  Path key;
};
struct SignBytes {
  std::optional<Path> input;
  Path key;
};
// Unlike in `Verify`, the input is not optional here.
struct VerifyChain {
  Path input;
  std::optional<std::string> root;
};
struct DerivePolicyKey {
  std::string tenant;
  std::optional<std::string> policy_id;
  std::optional<std::string> config_version;
};
// Both numbers are plain doubles, and the struct itself enforces no range on them.
struct Sample {
  std::string policy_key;
  std::string evidence_hash;
  double p_l1 = 0;
  double p_l2 = 0;
};
struct RotateAttestKey {
  Path key;
  Path new_key;
  std::string previous_chain_head;
  std::optional<Path> out;
};
// `Path` is only an alias of `std::string`, so the compiler cannot tell `tovrin_seed`, a path,
// from `tovrin_pubkey`, a text; the declared type is the only mark of which is which.
struct TrustManifestFromPubkeys {
  std::optional<std::string> witness_pubkey_hex;
  std::optional<std::string> witness_pubkey;
  std::optional<Path> tovrin_seed;
  std::optional<std::string> tovrin_pubkey;
  std::string manifest_seed;
  std::optional<Path> signer_registry;
  std::optional<std::string> binding_signer_pubkey;
  std::optional<std::string> capability_issuer_pubkey;
  std::optional<std::string> mint_issuer_pubkey;
  bool charter_release_anchor = false;
  Path out;
};
struct CharterPolicyDocument {
  Path plan;
  Path out;
};
// `artifact_seed` is declared as text, while the other seeds are paths.
struct TrustManifestFromSeeds {
  std::string artifact_seed;
  Path attest_seed;
  Path sarvek_seed;
  bool independent = false;
  std::optional<Path> signer_registry;
  std::optional<Path> binding_signer_seed;
  std::optional<Path> capability_issuer_seed;
  std::optional<Path> mint_issuer_seed;
  bool charter_release_anchor = false;
  Path out;
};
// `stages` can hold several values, keeps their order and repeats, and is empty when none was
// stored.
struct ScoreEpisode {
  std::optional<Path> input;
  std::vector<std::string> stages;
  std::optional<Path> charter;
  std::optional<Path> trust_anchors;
  std::optional<std::string> anchor_sha256;
};

}  // namespace cmd

using Command = std::variant<cmd::ConfigIdentity, cmd::EnforcementProjection, cmd::ConfigSeal, cmd::Canonicalize,
                             cmd::Hash, cmd::DriftBaselineCanonicalize, cmd::Sign, cmd::Verify, cmd::SchemaVersion,
                             cmd::KeyFingerprint, cmd::SignBytes, cmd::VerifyChain, cmd::DerivePolicyKey, cmd::Sample,
                             cmd::RotateAttestKey, cmd::TrustManifestFromPubkeys, cmd::CharterPolicyDocument,
                             cmd::TrustManifestFromSeeds, cmd::ScoreEpisode>;

}  // namespace varnel::cli
