/*
 * Accepts a signed key registry only when a pinned signer key vouches for it, and finds keys in an
 * accepted one. Verification runs from the outer layer inward: schema, signature fields, pinned
 * signer, Ed25519 check over the document without its signature, and only then the typed record
 * and its structural rules. The lookup and the window test rely on those rules having passed. They
 * are independent of each other, so finding a key says nothing about the registry's validity
 * window.
 */
#include "verify/interim_key_registry.h"

#include <algorithm>

#include "platform/base64.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"
#include "core/crypto.h"
#include "core/v1.h"

namespace varnel::interim_key_registry {
namespace {

constexpr std::string_view kPrefix = "interim key registry ";

// An optional "+", then one or more ASCII digits, at most 2^128 - 1; the reasons of a decimal integer
// parser, the first fault met from the left deciding.
std::expected<u128, std::string_view> parse_u128(std::string_view s) {
  constexpr std::string_view kInvalidDigit = "invalid digit found in string";
  if (s.empty()) return std::unexpected("cannot parse integer from empty string");
  if (s.front() == '+') {
    if (s.size() == 1) return std::unexpected(kInvalidDigit);
    s.remove_prefix(1);
  }
  u128 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::unexpected(kInvalidDigit);
    const unsigned d = static_cast<unsigned>(c - '0');
    // The test comes before the multiplication because a product that no longer fits could not be
    // recognized afterwards. With a limit of 255, v = 25 and d = 5 pass, as 250 / 10 is 25, while
    // d = 6 fails, as 249 / 10 is 24.
    if (v > (kU128Max - d) / 10) return std::unexpected("number too large to fit in target type");
    v = v * 10 + d;
  }
  return v;
}

bool is_lower_hex(std::string_view s, std::size_t length) {
  return s.size() == length &&
         std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "None", or "Some(" + the enclave id as a quoted literal + ")".
std::string label_of(const RegistryEntry& e) {
  return e.enclave_id ? "Some(" + unicode::quoted(*e.enclave_id) + ")" : std::string("None");
}

// Judges one entry by itself and returns the first fault in the order of the checks; clashes
// between entries are left to validate_registry_structure.
std::expected<void, std::string> validate_entry(const RegistryEntry& e) {
  const std::pair<std::string_view, const std::optional<std::string>*> non_blank[] = {
      {"enclave_id", &e.enclave_id},   {"instance_id", &e.instance_id},     {"spool_epoch_uuid", &e.spool_epoch_uuid},
      {"tenant_id", &e.tenant_id},     {"deployment_id", &e.deployment_id}, {"environment", &e.environment}};
  for (const auto& [name, value] : non_blank) {
    if (*value && unicode::trim(**value).empty())
      return std::unexpected("registry entry has empty " + std::string(name));
  }
  // The three scope values come together or not at all. resolve_scoped_by_signing_key_id needs all
  // three, so an entry with one or two could never be found.
  const int scoped = int(e.tenant_id.has_value()) + int(e.deployment_id.has_value()) + int(e.environment.has_value());
  if (scoped != 0 && scoped != 3)
    return std::unexpected(std::string("registry entry scope must include tenant_id, deployment_id and environment"));
  const std::string entry = "registry entry " + label_of(e);
  if (!is_lower_hex(e.signing_key_id, 16))
    return std::unexpected(entry + " signing_key_id is not 16 lowercase hex chars");
  // Trimming serves only this decoding; the entry keeps its text as given, and ResolvedKey hands
  // on that same text.
  auto key = base64::decode(unicode::trim(e.public_key));
  if (!key) return std::unexpected(entry + " public_key: " + key.error().to_string());
  if (key->size() != 32) return std::unexpected(entry + " public_key is not 32 bytes");
  // Ties the id to the key bytes, so a lookup by id cannot return a key that belongs to another
  // id.
  if (v1::key_id_from_bytes(*key) != e.signing_key_id)
    return std::unexpected(entry + " signing_key_id does not match sha256(public_key)[:16]");
  if (e.pin_leaf_hash && !is_lower_hex(*e.pin_leaf_hash, 64))
    return std::unexpected(entry + " pin_leaf_hash is not 64 lowercase hex chars");
  auto not_before = parse_ns("entry not_before_ns", e.not_before_ns);
  if (!not_before) return std::unexpected(std::move(not_before.error()));
  if (e.not_after_ns) {
    auto not_after = parse_ns("entry not_after_ns", *e.not_after_ns);
    if (!not_after) return std::unexpected(std::move(not_after.error()));
    // Compared as numbers, since as text "9" sorts after "10". Equal ends are refused: 100 to 100
    // fails, 100 to 101 passes. Without not_after_ns the pin window has no upper end.
    if (!(*not_before < *not_after)) return std::unexpected(entry + " pin window is empty or inverted");
  }
  // Status and revocation time must agree in both directions. The time is only parsed here, not
  // compared with the pin window.
  if (e.status == EntryStatus::Tombstoned) {
    if (!e.revoked_at_ns) return std::unexpected("tombstoned registry entry " + label_of(e) + " is missing revoked_at_ns");
    if (auto revoked = parse_ns("revoked_at_ns", *e.revoked_at_ns); !revoked)
      return std::unexpected(std::move(revoked.error()));
  } else if (e.revoked_at_ns) {
    return std::unexpected("active registry entry " + label_of(e) +
                           " carries revoked_at_ns (tombstone fields are tombstoned-only)");
  }
  return {};
}

// Member `name` of the signature object: a string, or the missing-field message.
std::expected<std::string, std::string> signature_text(const json::Value& signature, std::string_view name) {
  const json::Value* member = signature.find(name);
  if (member == nullptr || !member->is_string()) {
    return std::unexpected("interim-key-registry signature missing string field " +
                           unicode::quoted(std::string(name)));
  }
  return member->as_string();
}

}  // namespace

VARNEL_RECORD_IMPL(RegistryEntry)
VARNEL_RECORD_IMPL(InterimKeyRegistry)

ResolvedKey ResolvedKey::from_entry(const RegistryEntry& entry) {
  // Status and revocation time travel with the key, because a tombstoned entry resolves like an
  // active one and the caller has to tell them apart.
  return {entry.public_key, entry.not_before_ns, entry.not_after_ns, entry.revoked_at_ns, entry.status};
}

std::expected<u128, std::string> parse_ns(std::string_view label, std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  // Trimming is used only to detect white space, which is refused at either end along with empty
  // text. A leading plus and leading zeros pass: "+7" and "007" both give 7.
  if (trimmed.empty() || trimmed.size() != text.size())
    return std::unexpected(std::string(kPrefix) + std::string(label) + " must be a bare decimal string");
  auto value = parse_u128(text);
  if (!value) {
    return std::unexpected(std::string(kPrefix) + std::string(label) + " is not a decimal ns value: " +
                           std::string(value.error()));
  }
  return *value;
}

// Checks the registry's own fields before its entries and stops at the first fault. The times must
// satisfy 0 < minted_at_ns <= not_before_ns < not_after_ns, so 100, 100, 101 passes and 100, 99,
// 101 does not. A registry with no entries passes.
std::expected<void, std::string> validate_registry_structure(const InterimKeyRegistry& r) {
  if (r.artifact_type != kArtifactType) {
    return std::unexpected("unknown interim-key-registry artifact_type " + unicode::quoted(r.artifact_type) +
                           " (fail-closed; want " + unicode::quoted(kArtifactType) + ")");
  }
  if (r.version == 0) return std::unexpected(std::string(kPrefix) + "version must be >= 1");
  auto minted = parse_ns("minted_at_ns", r.minted_at_ns);
  if (!minted) return std::unexpected(std::move(minted.error()));
  auto not_before = parse_ns("not_before_ns", r.not_before_ns);
  if (!not_before) return std::unexpected(std::move(not_before.error()));
  auto not_after = parse_ns("not_after_ns", r.not_after_ns);
  if (!not_after) return std::unexpected(std::move(not_after.error()));
  if (*minted == 0) return std::unexpected(std::string(kPrefix) + "minted_at_ns must be nonzero");
  if (*not_before < *minted) {
    return std::unexpected(std::string(kPrefix) +
                           "not_before_ns predates minted_at_ns: the validity window must be anchored to MINT time");
  }
  if (!(*not_before < *not_after)) return std::unexpected(std::string(kPrefix) + "validity window is empty or inverted");

  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    const RegistryEntry& e = r.entries[i];
    if (auto ok = validate_entry(e); !ok) return ok;
    // Comparing with earlier entries only meets each pair once. validate_entry has already tied
    // the id to the key bytes, so one key listed twice, even under two scopes, is refused too.
    for (std::size_t j = 0; j < i; ++j) {
      if (r.entries[j].signing_key_id == e.signing_key_id) {
        return std::unexpected("duplicate signing_key_id " + unicode::quoted(e.signing_key_id) +
                               " in registry (resolution must be unambiguous)");
      }
    }
    // Two absent ids would compare equal, so this guard is what lets several entries go without an
    // enclave_id.
    if (e.enclave_id) {
      for (std::size_t j = 0; j < i; ++j) {
        if (r.entries[j].enclave_id == e.enclave_id) {
          return std::unexpected("duplicate enclave_id " + label_of(e) + " in registry (resolution must be unambiguous)");
        }
      }
    }
  }
  return {};
}

// Both ends belong to the window: for 100 to 200, 99 is NotYetValid, 100 and 200 are Within, 201
// is Expired. The registry must have passed validate_registry_structure, which proves that both
// texts parse.
WindowStatus InterimKeyRegistry::window_status(u128 t) const {
  if (auto not_before = parse_u128(not_before_ns); not_before && t < *not_before) return WindowStatus::NotYetValid;
  const u128 not_after = parse_u128(not_after_ns).value_or(0);
  return t > not_after ? WindowStatus::Expired : WindowStatus::Within;
}

std::optional<ResolvedKey> InterimKeyRegistry::resolve_scoped_by_signing_key_id(std::string_view key_id,
                                                                                std::string_view tenant,
                                                                                std::string_view deployment,
                                                                                std::string_view environment) const {
  for (const RegistryEntry& e : entries) {
    // An entry without a scope never matches. After validation key ids are unique, so the first
    // match is the only one. Status, pin window and registry window are not looked at here.
    if (e.signing_key_id == key_id && e.tenant_id && *e.tenant_id == tenant && e.deployment_id &&
        *e.deployment_id == deployment && e.environment && *e.environment == environment) {
      return ResolvedKey::from_entry(e);
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> signing_preimage(const json::Value& document) {
  if (!document.is_object()) return std::unexpected(std::string("interim key registry must be a JSON object"));
  // The signature cannot cover itself, so it is removed from a copy; the caller's document stays
  // whole for the later hash.
  json::Value body = document;
  body.erase("signature");
  auto preimage = v1::schema_prefixed_canonical_bytes(kRegistrySchema, body);
  if (!preimage) return std::unexpected("canonicalizing interim key registry: " + preimage.error().to_string());
  return std::move(*preimage);
}

std::expected<VerifiedInterimKeyRegistry, std::string> verify_interim_key_registry(
    std::string_view bytes, std::span<const std::array<std::uint8_t, 32>> pinned_signer_keys) {
  // With no pinned keys no signer could be accepted, so this ends before the input is even parsed.
  if (pinned_signer_keys.empty())
    return std::unexpected(std::string("no pinned interim-key-registry signer keys: rejecting (fail-closed)"));
  auto document = json::parse(bytes);
  if (!document) return std::unexpected("parsing interim key registry: " + document.error().to_string());

  const json::Value* schema = document->find("schema");
  const std::string found_schema = schema != nullptr && schema->is_string() ? schema->as_string() : std::string();
  if (found_schema != kRegistrySchema) {
    return std::unexpected("unexpected interim-key-registry schema: " + unicode::quoted(found_schema) + " (want " +
                           std::string(kRegistrySchema) + ")");
  }
  const json::Value* signature = document->find("signature");
  if (signature == nullptr || !signature->is_object()) {
    return std::unexpected(
        std::string("interim key registry carries no signature: unsigned registries are rejected (fail-closed)"));
  }
  auto algorithm = signature_text(*signature, "algorithm");
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  // The name is compared but never selects an algorithm; the check below is Ed25519 whatever the
  // document says.
  if (*algorithm != "Ed25519")
    return std::unexpected("interim-key-registry signature algorithm " + *algorithm + " is not the v1-pinned Ed25519");
  auto domain = signature_text(*signature, "domain_separator");
  if (!domain) return std::unexpected(std::move(domain.error()));
  // signing_preimage uses the constant and not this text, so a different separator is refused here
  // instead of being ignored.
  if (*domain != kRegistrySchema) {
    return std::unexpected("interim-key-registry signature domain separator mismatch: " + *domain + " (want " +
                           std::string(kRegistrySchema) + ")");
  }
  auto public_key_text = signature_text(*signature, "public_key");
  if (!public_key_text) return std::unexpected(std::move(public_key_text.error()));
  auto signature_b64 = signature_text(*signature, "signature");
  if (!signature_b64) return std::unexpected(std::move(signature_b64.error()));

  auto public_key = base64::decode(unicode::trim(*public_key_text));
  if (!public_key)
    return std::unexpected("decoding interim-key-registry signer public key: " + public_key.error().to_string());
  if (public_key->size() != 32)
    return std::unexpected(std::string("interim-key-registry signer public key is not 32 bytes"));
  // The key comes from the document itself, so it proves nothing until it equals a pinned one.
  // Decoded bytes are compared, which makes the base64 spelling irrelevant.
  const bool pinned = std::ranges::any_of(
      pinned_signer_keys, [&](const std::array<std::uint8_t, 32>& k) { return crypto::as_chars(k) == *public_key; });
  if (!pinned) {
    return std::unexpected(
        std::string("interim-key-registry signer key is not in the pinned signer set; rejecting (fail-closed)"));
  }
  auto signature_bytes = base64::decode(unicode::trim(*signature_b64));
  if (!signature_bytes)
    return std::unexpected("decoding interim-key-registry signature: " + signature_bytes.error().to_string());
  auto key = crypto::VerifyingKey::from_bytes(*public_key);
  if (!key) return std::unexpected("interim-key-registry signer key: " + key.error().to_string());
  auto preimage = signing_preimage(*document);
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  if (auto ok = crypto::ed25519_verify(*key, *preimage, *signature_bytes); !ok)
    return std::unexpected("interim-key-registry signature invalid: " + ok.error().to_string());

  // Entries are read only after the signature holds, and from the same parsed document that was
  // verified.
  auto registry = InterimKeyRegistry::read_from_value(*document);
  if (!registry) return std::unexpected("interim key registry malformed: " + registry.error());
  if (auto ok = validate_registry_structure(*registry); !ok) return std::unexpected(std::move(ok.error()));
  // This hash takes in the signature object, unlike the preimage, so the same entries signed by
  // another key give a different hash.
  auto canonical = crypto::canonical_json(*document);
  if (!canonical) return std::unexpected("canonicalizing signed interim key registry: " + canonical.error().to_string());
  return VerifiedInterimKeyRegistry{std::move(*registry), crypto::sha256_hex(*canonical),
                                    v1::key_id_from_bytes(*public_key)};
}

}  // namespace varnel::interim_key_registry
