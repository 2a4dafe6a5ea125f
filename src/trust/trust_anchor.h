#pragma once
// The trust-anchor manifest: the pinned list of Ed25519 public keys the verifier trusts, each bound to
// one role. Reading it from its exact bytes, checking its structure and its self-signature, and looking
// a key up under a list of accepted roles. Errors are plain texts.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::trust_anchor {

inline constexpr std::string_view kManifestSchema = "varnel.trust_anchor_manifest.v1";
inline constexpr std::string_view kEd25519 = "Ed25519";
inline constexpr std::string_view kActive = "active";

// Messages; "{}" marks where a value goes (message::fill). Verdicts are told from their words.
inline constexpr std::string_view kParsing = "parsing trust-anchor set: {}";
inline constexpr std::string_view kNotReadBack = "the JSON text could not be read back";
inline constexpr std::string_view kUnexpectedSchema = "unexpected trust-anchor schema: {} (want {})";
inline constexpr std::string_view kRoleNotAccepted = "anchor {} asserts role {} not in policy.accepted_roles";
inline constexpr std::string_view kAlgorithmNotPinned = "anchor {} algorithm {} is not the v1-pinned Ed25519";
inline constexpr std::string_view kAlgorithmNotAccepted = "anchor {} algorithm {} not in policy.accepted_algorithms";
inline constexpr std::string_view kSerializingManifest = "serializing manifest: {}";
inline constexpr std::string_view kCanonicalizingManifest = "canonicalizing manifest: {}";
inline constexpr std::string_view kDomainSeparatorMismatch =
    "manifest signature domain separator mismatch: {} (want {})";
inline constexpr std::string_view kDecodingSignerPublicKey = "decoding manifest signer public key: {}";
inline constexpr std::string_view kDecodingSignature = "decoding manifest signature: {}";
inline constexpr std::string_view kSignerPublicKey = "manifest signer public key: {}";
inline constexpr std::string_view kSelfSignatureInvalid = "manifest self-signature invalid: {}";

enum class AnchorRole : std::uint8_t {
  ReceiptService,
  Witness,
  Tovrin,
  Sidecar,
  Manifest,
  ModelSigner,
  CatalogSigner,
  BindingSigner,
  CapabilityIssuer,
  MintIssuer,
};

// The JSON names, which the file holds.
constexpr auto unit_variant_names(AnchorRole) {
  return std::to_array<std::string_view>({"receipt_service", "witness", "tovrin", "sidecar", "manifest", "model_signer",
                                          "catalog_signer", "binding_signer", "capability_issuer", "mint_issuer"});
}

inline constexpr std::array<AnchorRole, 10> kAllRoles = {
    AnchorRole::ReceiptService,   AnchorRole::Witness,     AnchorRole::Tovrin,        AnchorRole::Sidecar,
    AnchorRole::Manifest,         AnchorRole::ModelSigner, AnchorRole::CatalogSigner, AnchorRole::BindingSigner,
    AnchorRole::CapabilityIssuer, AnchorRole::MintIssuer,
};

// "witness", "model_signer", ...
std::string_view json_name(AnchorRole role) noexcept;
// "Witness", "ModelSigner", ...: the name validation messages show.
std::string_view display_name(AnchorRole role) noexcept;

struct TrustAnchor {
  std::string key_id;
  AnchorRole role{};
  std::string algorithm;
  std::string public_key;  // standard padded base64 of the 32-byte key
  std::string status;      // only "active" takes part in lookups
  bool independent = false;

  // Written with "independent" only when it is true, so an absent flag and a false one read and sign alike.
  VARNEL_RECORD(TrustAnchor);
  static constexpr auto describe() {
    using T = TrustAnchor;
    using namespace schemas;
    return record("TrustAnchor", required<&T::key_id>("key_id"), required<&T::role>("role"),
                  required<&T::algorithm>("algorithm"), required<&T::public_key>("public_key"),
                  required<&T::status>("status"), defaulted<&T::independent>("independent"))
        .skip_unknown_members();
  }
  friend bool operator==(const TrustAnchor&, const TrustAnchor&) = default;
};

struct AnchorPolicy {
  std::vector<AnchorRole> accepted_roles;
  std::vector<std::string> accepted_algorithms;

  VARNEL_RECORD(AnchorPolicy);
  static constexpr auto describe() {
    using T = AnchorPolicy;
    using namespace schemas;
    return record("AnchorPolicy", required<&T::accepted_roles>("accepted_roles"),
                  required<&T::accepted_algorithms>("accepted_algorithms"))
        .skip_unknown_members();
  }
  friend bool operator==(const AnchorPolicy&, const AnchorPolicy&) = default;
};

struct ManifestSignature {
  std::string algorithm;         // not consulted when checking
  std::string domain_separator;  // must be the manifest schema
  std::string signer_key_id;     // not consulted when checking
  std::string public_key;
  std::string signature;

  VARNEL_RECORD(ManifestSignature);
  static constexpr auto describe() {
    using T = ManifestSignature;
    using namespace schemas;
    return record("ManifestSignature", required<&T::algorithm>("algorithm"),
                  required<&T::domain_separator>("domain_separator"), required<&T::signer_key_id>("signer_key_id"),
                  required<&T::public_key>("public_key"), required<&T::signature>("signature"))
        .skip_unknown_members();
  }
  friend bool operator==(const ManifestSignature&, const ManifestSignature&) = default;
};

// The result code of a lookup. Codes 0 and 1 equal the matching anchor's independence flag.
enum class AnchorResolution : std::uint8_t { Anchored, AnchoredIndependent, RoleNotAccepted, NotAnchored };

struct Resolution {
  AnchorResolution code = AnchorResolution::NotAnchored;
  AnchorRole role{};  // the matching anchor's role; meaningless for RoleNotAccepted and NotAnchored
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

struct TrustAnchorSet {
  std::string schema;
  std::vector<TrustAnchor> anchors;  // lookups scan from the first
  AnchorPolicy policy;
  ManifestSignature signature;

  // to_value gives the JSON form: members in declared order, each anchor's "independent" only when true.
  VARNEL_RECORD(TrustAnchorSet);
  static constexpr auto describe() {
    using T = TrustAnchorSet;
    using namespace schemas;
    return record("TrustAnchorSet", required<&T::schema>("schema"), required<&T::anchors>("anchors"),
                  required<&T::policy>("policy"), required<&T::signature>("signature"));
  }
  friend bool operator==(const TrustAnchorSet&, const TrustAnchorSet&) = default;

  // Reads a manifest from its exact bytes and validates it. Errors: "parsing trust-anchor set: ...",
  // "unexpected trust-anchor schema: ...", or validate's message.
  static std::expected<TrustAnchorSet, std::string> from_json(std::string_view bytes);

  // Each anchor's role must be accepted by the policy and its algorithm exactly Ed25519, accepted too.
  std::expected<void, std::string> validate() const;

  // The 31 schema bytes directly followed by the canonical JSON of the form without "signature".
  std::expected<std::string, std::string> signing_preimage() const;

  std::expected<void, std::string> verify_self_signature() const;

  // The first active anchor holding `public_key` (base64, surrounding white space ignored) under an
  // accepted role. Never fails.
  Resolution resolve(std::string_view public_key, std::span<const AnchorRole> accepted_roles) const;
};

}  // namespace varnel::trust_anchor
