#pragma once
// Building, sealing and writing trust-anchor manifests: the public-only signer registry, the guards
// that keep one key out of two roles that must stay apart, the two builders (from observed public keys,
// from local seeds), the seal, and the byte-stable on-disk form whose SHA-256 is the manifest's pin.
// Every failure is a ManifestBuildError whose kind is the refusal code the command line prints.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto.h"
#include "platform/json/value.h"
#include "trust/trust_anchor.h"

namespace varnel::trust_anchor_build {

using trust_anchor::AnchorRole;
using trust_anchor::TrustAnchor;
using trust_anchor::TrustAnchorSet;

enum class ManifestBuildErrorKind : std::uint8_t {
  PubkeyMalformed,
  WitnessEqualsTovrin,
  HostedEvidenceKeyCollision,
  RegistryInvalid,
  ManifestPolicyInvalid,
  SelfSignatureInvalid,
  CharterReleaseKeyCollision,
};

// "pubkey_malformed", "witness_equals_tovrin", ...: the refusal code of a kind.
std::string_view code(ManifestBuildErrorKind kind) noexcept;

struct ManifestBuildError {
  ManifestBuildErrorKind kind;
  std::string message;

  std::string_view code() const noexcept { return trust_anchor_build::code(kind); }
  std::string to_string() const { return message; }
  std::vector<std::string> sources() const { return {}; }
  friend bool operator==(const ManifestBuildError&, const ManifestBuildError&) = default;
};

template <class T>
using Built = std::expected<T, ManifestBuildError>;

// Messages; "{}" marks where a value goes (message::fill).
// The signer registry (every one of kind RegistryInvalid):
inline constexpr std::string_view kRegistryNotJson = "signer registry is not valid JSON: {}";
inline constexpr std::string_view kRegistryNotObject = "signer registry root must be a JSON object";
inline constexpr std::string_view kRegistryMissingRole = "signer registry missing required role '{}'";
inline constexpr std::string_view kRegistryUnknownRole = "signer registry has an unknown role '{}'";
inline constexpr std::string_view kRegistryRoleNotArray = "signer registry role '{}' must be an array";
inline constexpr std::string_view kForbiddenMember =
    "{} carries a forbidden member '{}': the signer registry is PUBLIC keys only, never a seed";
inline constexpr std::string_view kEntryNotObject = "{} must be an object";
inline constexpr std::string_view kEntryMissingKey = "{} missing required key '{}'";
inline constexpr std::string_view kEntryMemberNotText = "{}.{} must be a non-empty string";
inline constexpr std::string_view kEntryStatus = "{}.status '{}' must be one of [\"active\", \"revoked\", \"retired\"]";
inline constexpr std::string_view kEntryKeyNotBase64 = "{}.public_key is not valid base64: {}";
inline constexpr std::string_view kEntryKeyLength = "{}.public_key must decode to a 32-byte Ed25519 public key, got {}";
inline constexpr std::string_view kEntryKeyUnusable = "{}.public_key {}";
inline constexpr std::string_view kNotACurvePoint = "does not decode to an Ed25519 curve point";
inline constexpr std::string_view kSmallOrder = "is a small-order Ed25519 point, under which forged signatures verify";
// Keys and the guards between them:
inline constexpr std::string_view kKeyLength = "{} public key must be exactly 32 bytes";
inline constexpr std::string_view kWitnessEqualsTovrin = "witness and tovrin public keys must differ";
inline constexpr std::string_view kHostedCollision =
    "{} public key must differ from the {} public key (dedicated hosted-evidence signer; decision 8 / 14)";
inline constexpr std::string_view kHostedRegistryCollision =
    "{} public key must differ from the {} public key \\\n"
    "                             (dedicated hosted-evidence signer; decision 8 / 14)";
inline constexpr std::string_view kHostedPairCollision =
    "{} and {} public keys must differ (dedicated hosted signers; decisions 8 / 14, ADR-0072)";
inline constexpr std::string_view kCharterCollision =
    "charter_release public key must differ from the {} public key; the charter-release anchor exists so a charter "
    "signed OFF the box can be distinguished from one minted on it (QTK-759 oracle P0.3)";
inline constexpr std::string_view kCharterRegistryCollision =
    "charter_release public key must differ from the {} public key (a key published under two roles resolves under "
    "either)";
// Seeds (kind PubkeyMalformed; no message holds the seed):
inline constexpr std::string_view kSeedNotHexOrBase64 = "seed is neither valid 32-byte hex nor base64";
inline constexpr std::string_view kSeedLength = "seed must decode to 32 bytes, got {}";
inline constexpr std::string_view kSeedInvalid = "seed is not a valid Ed25519 seed: {}";
// Sealing and the on-disk form:
inline constexpr std::string_view kSigningPreimage = "signing preimage: {}";
inline constexpr std::string_view kSerializeManifest = "serialize manifest: {}";
inline constexpr std::string_view kManifestNumber =
    "trust-anchor manifest carries a JSON number; the on-disk writer is ASCII-strings-only for pin byte-stability";
inline constexpr std::string_view kManifestNonAsciiString =
    "trust-anchor manifest string is non-ASCII (ensure_ascii byte-fork risk): {}";
inline constexpr std::string_view kManifestNonAsciiKey = "trust-anchor manifest object key is non-ASCII: {}";

// The key id rule of the system: the first 16 lowercase hexadecimal characters of SHA-256(key bytes).
std::string key_id_of(std::string_view key_bytes);

// An active anchor of `role` for the key, its key id computed from the key.
TrustAnchor anchor(AnchorRole role, std::string_view key_bytes, bool independent);

// The roles a signer registry holds, in reading order.
inline constexpr std::array<std::string_view, 2> REGISTRY_ROLES = {"model_signer", "catalog_signer"};

struct SignerEntry {
  std::string key_bytes;   // 32 bytes
  std::string public_key;  // their standard padded base64
  std::string status;      // "active", "revoked" or "retired"
  friend bool operator==(const SignerEntry&, const SignerEntry&) = default;
};

// The public-only registry of a deployment's model and catalog signers.
struct SignerRegistry {
  std::vector<SignerEntry> model_signer;
  std::vector<SignerEntry> catalog_signer;

  // Every failure is of kind RegistryInvalid.
  static Built<SignerRegistry> from_json(std::string_view bytes);
  // Refuses, anywhere below `value`, a member whose lower-cased name holds "seed", "private_key" or "secret".
  static Built<void> reject_banned_keys(std::string_view path, const json::Value& value);
  // The text of member `name` of entry `index` of `role`: a non-empty string.
  static Built<std::string> parse_entry(const json::Value& entry, std::string_view role, std::size_t index,
                                        std::string_view name);

  // Model signers, then catalog signers, each active entry as an anchor.
  std::vector<TrustAnchor> active_anchors() const;
  friend bool operator==(const SignerRegistry&, const SignerRegistry&) = default;
};

// The dedicated signers of hosted evidence; each is optional.
struct HostedKeys {
  std::optional<std::string> binding_signer;
  std::optional<std::string> capability_issuer;
  std::optional<std::string> mint_issuer;
};

// A hosted key equal to the witness, tovrin or manifest key, to an active registry key, or to another
// hosted key. Kind HostedEvidenceKeyCollision.
Built<void> refuse_hosted_evidence_key_collision(std::string_view witness, std::string_view tovrin,
                                                 std::string_view manifest, const SignerRegistry* registry,
                                                 const HostedKeys& hosted);

// A charter-release key of the wrong length (PubkeyMalformed) or equal to any other key of the manifest
// (CharterReleaseKeyCollision).
Built<void> refuse_charter_release_key_collision(std::string_view witness, std::string_view tovrin,
                                                 std::string_view manifest, const SignerRegistry* registry,
                                                 const HostedKeys& hosted,
                                                 const std::optional<std::string>& charter_release);

// A 32-byte seed as 64 hexadecimal digits or standard padded base64, surrounding white space ignored.
// Kind PubkeyMalformed; no message holds the seed.
Built<crypto::SigningKey> signing_key_from_seed_text(std::string_view text);
Built<std::string> decode_seed_base64(std::string_view trimmed);

// From public keys observed on a running deployment; the witness is independent.
Built<TrustAnchorSet> build_from_pubkeys(std::string_view witness, std::string_view tovrin,
                                         const crypto::SigningKey& manifest_key,
                                         const std::optional<SignerRegistry>& registry, const HostedKeys& hosted,
                                         const std::optional<std::string>& charter_release);

// From local seeds; the witness is independent only when the caller asserts separate custody.
Built<TrustAnchorSet> build_from_seeds(const crypto::SigningKey& manifest_key, const crypto::SigningKey& tovrin_key,
                                       const crypto::SigningKey& witness_key, bool witness_independent,
                                       const std::optional<SignerRegistry>& registry, const HostedKeys& hosted,
                                       const std::optional<std::string>& charter_release);

// Signs the anchors under the policy that admits all ten roles and Ed25519, then re-checks the result
// with the reader's own rules.
Built<TrustAnchorSet> seal(std::vector<TrustAnchor> anchors, const crypto::SigningKey& manifest_key);

// The on-disk bytes: members sorted by their bytes at every level, two-space indentation, one final
// line feed. Equal manifests give equal bytes.
Built<std::string> stable_manifest_bytes(const TrustAnchorSet& manifest);
Built<json::Value> sort_and_guard(const json::Value& value);

}  // namespace varnel::trust_anchor_build
