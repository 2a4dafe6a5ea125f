#pragma once
// The interim key registry: a signed document that publishes the signing keys of the platform's
// deployments, each with its validity window and scope. It is trusted only after
// verify_interim_key_registry has checked it against signer keys the caller pins. Errors are plain texts.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::interim_key_registry {

inline constexpr std::string_view kRegistrySchema = "varnel.interim_key_registry.v1";
inline constexpr std::string_view kArtifactType = "interim_key_registry";

// Messages; "{}" marks where a value goes (message::fill). Verdicts are told from their words.
// Verification, in its order:
inline constexpr std::string_view kNoPinnedSigners =
    "no pinned interim-key-registry signer keys: rejecting (fail-closed)";
inline constexpr std::string_view kParsing = "parsing interim key registry: {}";
inline constexpr std::string_view kUnexpectedSchema = "unexpected interim-key-registry schema: {} (want {})";
inline constexpr std::string_view kUnsigned =
    "interim key registry carries no signature: unsigned registries are rejected (fail-closed)";
inline constexpr std::string_view kSignatureMissingField = "interim-key-registry signature missing string field {}";
inline constexpr std::string_view kAlgorithmNotPinned =
    "interim-key-registry signature algorithm {} is not the v1-pinned Ed25519";
inline constexpr std::string_view kDomainSeparatorMismatch =
    "interim-key-registry signature domain separator mismatch: {} (want {})";
inline constexpr std::string_view kDecodingSignerPublicKey = "decoding interim-key-registry signer public key: {}";
inline constexpr std::string_view kSignerPublicKeyLength = "interim-key-registry signer public key is not 32 bytes";
inline constexpr std::string_view kSignerNotPinned =
    "interim-key-registry signer key is not in the pinned signer set; rejecting (fail-closed)";
inline constexpr std::string_view kDecodingSignature = "decoding interim-key-registry signature: {}";
inline constexpr std::string_view kSignerKey = "interim-key-registry signer key: {}";
inline constexpr std::string_view kNotAnObject = "interim key registry must be a JSON object";
inline constexpr std::string_view kCanonicalizing = "canonicalizing interim key registry: {}";
inline constexpr std::string_view kSignatureInvalid = "interim-key-registry signature invalid: {}";
inline constexpr std::string_view kMalformed = "interim key registry malformed: {}";
inline constexpr std::string_view kCanonicalizingSigned = "canonicalizing signed interim key registry: {}";
// Structure:
inline constexpr std::string_view kUnknownArtifactType =
    "unknown interim-key-registry artifact_type {} (fail-closed; want {})";
inline constexpr std::string_view kVersionZero = "interim key registry version must be >= 1";
inline constexpr std::string_view kNsNotBare = "interim key registry {} must be a bare decimal string";
inline constexpr std::string_view kNsNotDecimal = "interim key registry {} is not a decimal ns value: {}";
inline constexpr std::string_view kMintedAtZero = "interim key registry minted_at_ns must be nonzero";
inline constexpr std::string_view kNotBeforePredatesMint =
    "interim key registry not_before_ns predates minted_at_ns: the validity window must be anchored to MINT time";
inline constexpr std::string_view kWindowEmpty = "interim key registry validity window is empty or inverted";
inline constexpr std::string_view kDuplicateKeyId =
    "duplicate signing_key_id {} in registry (resolution must be unambiguous)";
inline constexpr std::string_view kDuplicateEnclaveId =
    "duplicate enclave_id {} in registry (resolution must be unambiguous)";
// Entries, each named by its enclave id ("None" or "Some(...)"):
inline constexpr std::string_view kEntryEmpty = "registry entry has empty {}";
inline constexpr std::string_view kEntryPartialScope =
    "registry entry scope must include tenant_id, deployment_id and environment";
inline constexpr std::string_view kEntryKeyIdForm = "registry entry {} signing_key_id is not 16 lowercase hex chars";
inline constexpr std::string_view kEntryPublicKey = "registry entry {} public_key: {}";
inline constexpr std::string_view kEntryPublicKeyLength = "registry entry {} public_key is not 32 bytes";
inline constexpr std::string_view kEntryKeyIdMismatch =
    "registry entry {} signing_key_id does not match sha256(public_key)[:16]";
inline constexpr std::string_view kEntryPinLeafHashForm =
    "registry entry {} pin_leaf_hash is not 64 lowercase hex chars";
inline constexpr std::string_view kEntryWindowEmpty = "registry entry {} pin window is empty or inverted";
inline constexpr std::string_view kTombstoneWithoutRevocation = "tombstoned registry entry {} is missing revoked_at_ns";
inline constexpr std::string_view kActiveWithRevocation =
    "active registry entry {} carries revoked_at_ns (tombstone fields are tombstoned-only)";

enum class EntryStatus : std::uint8_t { Active, Tombstoned };

constexpr auto unit_variant_names(EntryStatus) { return std::to_array<std::string_view>({"active", "tombstoned"}); }

struct RegistryEntry {
  std::string signing_key_id;
  std::optional<std::string> enclave_id;
  std::string public_key;
  std::optional<std::string> instance_id;
  std::optional<std::string> spool_epoch_uuid;
  std::string not_before_ns;
  std::optional<std::string> not_after_ns;
  std::optional<std::string> tenant_id;
  std::optional<std::string> deployment_id;
  std::optional<std::string> environment;
  EntryStatus status{};
  std::optional<std::string> revoked_at_ns;
  std::optional<std::string> pin_leaf_hash;

  VARNEL_RECORD(RegistryEntry);
  static constexpr auto describe() {
    using T = RegistryEntry;
    using namespace schemas;
    return record("RegistryEntry", required<&T::signing_key_id>("signing_key_id"),
                  optional<&T::enclave_id>("enclave_id"), required<&T::public_key>("public_key"),
                  optional<&T::instance_id>("instance_id"), optional<&T::spool_epoch_uuid>("spool_epoch_uuid"),
                  required<&T::not_before_ns>("not_before_ns"), optional<&T::not_after_ns>("not_after_ns"),
                  optional<&T::tenant_id>("tenant_id"), optional<&T::deployment_id>("deployment_id"),
                  optional<&T::environment>("environment"), required<&T::status>("status"),
                  optional<&T::revoked_at_ns>("revoked_at_ns"), optional<&T::pin_leaf_hash>("pin_leaf_hash"))
        .skip_unknown_members();
  }
  friend bool operator==(const RegistryEntry&, const RegistryEntry&) = default;
};

enum class WindowStatus : std::uint8_t { NotYetValid, Within, Expired };

// A copy of what the caller judges of one entry.
struct ResolvedKey {
  std::string public_key;  // as read, not decoded
  std::string not_before_ns;
  std::optional<std::string> not_after_ns;
  std::optional<std::string> revoked_at_ns;
  EntryStatus status{};

  static ResolvedKey from_entry(const RegistryEntry& entry);
  friend bool operator==(const ResolvedKey&, const ResolvedKey&) = default;
};

struct InterimKeyRegistry {
  std::string schema;
  std::string artifact_type;
  std::uint64_t version = 0;
  std::string minted_at_ns;
  std::string not_before_ns;
  std::string not_after_ns;
  std::vector<RegistryEntry> entries;  // absent: empty

  // The top-level "signature" object is not a member: the reader skips it like any undeclared member.
  VARNEL_RECORD(InterimKeyRegistry);
  static constexpr auto describe() {
    using T = InterimKeyRegistry;
    using namespace schemas;
    return record("InterimKeyRegistry", required<&T::schema>("schema"), required<&T::artifact_type>("artifact_type"),
                  required<&T::version, codec::integer<std::uint64_t>>("version"),
                  required<&T::minted_at_ns>("minted_at_ns"), required<&T::not_before_ns>("not_before_ns"),
                  required<&T::not_after_ns>("not_after_ns"), defaulted<&T::entries>("entries"))
        .skip_unknown_members();
  }
  friend bool operator==(const InterimKeyRegistry&, const InterimKeyRegistry&) = default;

  // Where `t` (nanoseconds since the Unix epoch) lies relative to the registry's window, both ends
  // included. A registry time that does not parse is no lower bound, and an upper bound of 0.
  WindowStatus window_status(u128 t) const;

  // The first entry with this key id whose scope is exactly (tenant, deployment, environment). Status,
  // revocation and the entry's window are the caller's to judge.
  std::optional<ResolvedKey> resolve_scoped_by_signing_key_id(std::string_view key_id, std::string_view tenant,
                                                              std::string_view deployment,
                                                              std::string_view environment) const;
};

struct VerifiedInterimKeyRegistry {
  InterimKeyRegistry registry;
  std::string registry_sha256;  // of the canonical JSON of the whole document, signature included
  std::string signer_key_id;
};

// A nanosecond time: a bare unsigned decimal of at most 128 bits, an optional leading "+".
std::expected<u128, std::string> parse_ns(std::string_view label, std::string_view text);

// The structure rules, first failure wins.
std::expected<void, std::string> validate_registry_structure(const InterimKeyRegistry& registry);

// The schema bytes directly followed by the canonical JSON of the document without its top-level
// "signature".
std::expected<std::string, std::string> signing_preimage(const json::Value& document);

// Schema, signature shape, pinned signer, Ed25519 signature, typed reading and structure, in that order.
// An empty pinned set refuses everything.
std::expected<VerifiedInterimKeyRegistry, std::string> verify_interim_key_registry(
    std::string_view bytes, std::span<const std::array<std::uint8_t, 32>> pinned_signer_keys);

}  // namespace varnel::interim_key_registry
