// The interim key registry: nanosecond times, the structure and entry rules, the registry's window, the scoped lookup
// of a key id, and verification of the signed document against the signer keys the caller pins.

#include "trust/interim_key_registry.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/decimal_string.h"
#include "core/message.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/reader.h"
#include "platform/unicode.h"

namespace varnel::interim_key_registry {
namespace {

// An optional "+", then one or more ASCII digits, at most 2^128 - 1.
std::expected<u128, std::string_view> parse_u128(std::string_view s) {
  return decimal_string::parse_decimal(s, kU128Max);
}

// Upper-case digits fail too, since key ids are later compared as plain text and one id must have
// one spelling.
bool is_lower_hex(std::string_view s, std::size_t length) {
  return s.size() == length &&
         std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "None", or "Some(" + the enclave id as a quoted literal + ")".
std::string label_of(const RegistryEntry& e) {
  return e.enclave_id ? "Some(" + unicode::quoted(*e.enclave_id) + ")" : std::string("None");
}

std::expected<void, std::string> validate_entry(const RegistryEntry& e) {
  // Pairs each name with a pointer to its field, so one loop checks all six and the message can
  // name the one that failed.
  const std::pair<std::string_view, const std::optional<std::string>*> non_blank[] = {
      {"enclave_id", &e.enclave_id}, {"instance_id", &e.instance_id},     {"spool_epoch_uuid", &e.spool_epoch_uuid},
      {"tenant_id", &e.tenant_id},   {"deployment_id", &e.deployment_id}, {"environment", &e.environment}};
  for (const auto& [name, value] : non_blank) {
    // An absent field passes; one that is present but all white space does not. The text is kept
    // untrimmed, so later comparisons see any surrounding blanks.
    if (*value && unicode::trim(**value).empty()) return std::unexpected(message::fill(kEntryEmpty, name));
  }
  // The scope is all or nothing: tenant_id and environment without deployment_id count 2 and are
  // refused. A count of 0 passes, but resolve_scoped_by_signing_key_id never returns such an
  // entry.
  const int scoped = int(e.tenant_id.has_value()) + int(e.deployment_id.has_value()) + int(e.environment.has_value());
  if (scoped != 0 && scoped != 3) return std::unexpected(std::string(kEntryPartialScope));
  const std::string entry = label_of(e);
  if (!is_lower_hex(e.signing_key_id, 16)) return std::unexpected(message::fill(kEntryKeyIdForm, entry));
  // Trimming applies to this decode alone. ResolvedKey hands out public_key as read, so blanks
  // around it reach the caller.
  auto key = base64::decode(unicode::trim(e.public_key));
  if (!key) return std::unexpected(message::fill(kEntryPublicKey, entry, key.error().to_string()));
  if (key->size() != 32) return std::unexpected(message::fill(kEntryPublicKeyLength, entry));
  // The id is recomputed from the decoded bytes, so an entry cannot publish a key under another
  // key's id. It also lets the duplicate-id rule catch one key listed twice with different blanks
  // around its base64.
  if (v1::key_id_from_bytes(*key) != e.signing_key_id)
    return std::unexpected(message::fill(kEntryKeyIdMismatch, entry));
  if (e.pin_leaf_hash && !is_lower_hex(*e.pin_leaf_hash, 64))
    return std::unexpected(message::fill(kEntryPinLeafHashForm, entry));
  auto not_before = parse_ns("entry not_before_ns", e.not_before_ns);
  if (!not_before) return std::unexpected(std::move(not_before.error()));
  if (e.not_after_ns) {
    auto not_after = parse_ns("entry not_after_ns", *e.not_after_ns);
    if (!not_after) return std::unexpected(std::move(not_after.error()));
    // Numbers are compared, not texts: "9" to "10" is a valid window though "9" sorts later as
    // text. Equal ends are refused, so 100 to 100 fails and 100 to 101 passes.
    if (!(*not_before < *not_after)) return std::unexpected(message::fill(kEntryWindowEmpty, entry));
  }
  // Status and revoked_at_ns must agree both ways: a tombstoned entry needs the time and any other
  // entry must not carry it. The time must parse, but it is not compared with the entry's window.
  if (e.status == EntryStatus::Tombstoned) {
    if (!e.revoked_at_ns) return std::unexpected(message::fill(kTombstoneWithoutRevocation, entry));
    if (auto revoked = parse_ns("revoked_at_ns", *e.revoked_at_ns); !revoked)
      return std::unexpected(std::move(revoked.error()));
  } else if (e.revoked_at_ns) {
    return std::unexpected(message::fill(kActiveWithRevocation, entry));
  }
  return {};
}

// Member `name` of the signature object: a string, or the missing-field message.
std::expected<std::string, std::string> signature_text(const json::Value& signature, std::string_view name) {
  // An absent member and one of another type get the same message.
  const json::Value* member = signature.find(name);
  if (member == nullptr || !member->is_string())
    return std::unexpected(message::fill(kSignatureMissingField, unicode::quoted(std::string(name))));
  return member->as_string();
}

}  // namespace

VARNEL_RECORD_IMPL(RegistryEntry)
VARNEL_RECORD_IMPL(InterimKeyRegistry)

ResolvedKey ResolvedKey::from_entry(const RegistryEntry& entry) {
  // The values are matched to members by position. Neighbours share a type, so reordering the
  // struct's fields without changing this line could still compile and swap two times.
  return {entry.public_key, entry.not_before_ns, entry.not_after_ns, entry.revoked_at_ns, entry.status};
}

std::expected<u128, std::string> parse_ns(std::string_view label, std::string_view text) {
  // The trimmed view serves only to detect white space: " 5" differs in size from "5" and is
  // refused rather than quietly accepted.
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty() || trimmed.size() != text.size()) return std::unexpected(message::fill(kNsNotBare, label));
  auto value = parse_u128(text);
  if (!value) return std::unexpected(message::fill(kNsNotDecimal, label, value.error()));
  return *value;
}

std::expected<void, std::string> validate_registry_structure(const InterimKeyRegistry& r) {
  if (r.artifact_type != kArtifactType) {
    return std::unexpected(
        message::fill(kUnknownArtifactType, unicode::quoted(r.artifact_type), unicode::quoted(kArtifactType)));
  }
  if (r.version == 0) return std::unexpected(std::string(kVersionZero));
  auto minted = parse_ns("minted_at_ns", r.minted_at_ns);
  if (!minted) return std::unexpected(std::move(minted.error()));
  auto not_before = parse_ns("not_before_ns", r.not_before_ns);
  if (!not_before) return std::unexpected(std::move(not_before.error()));
  auto not_after = parse_ns("not_after_ns", r.not_after_ns);
  if (!not_after) return std::unexpected(std::move(not_after.error()));
  // All three times are parsed before any is judged, so a malformed not_after_ns is reported ahead
  // of a zero mint time.
  if (*minted == 0) return std::unexpected(std::string(kMintedAtZero));
  // Starting exactly at the mint time is allowed: minted at 100, a window from 100 to 200 passes
  // and one from 99 fails.
  if (*not_before < *minted) return std::unexpected(std::string(kNotBeforePredatesMint));
  if (!(*not_before < *not_after)) return std::unexpected(std::string(kWindowEmpty));

  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    const RegistryEntry& e = r.entries[i];
    if (auto ok = validate_entry(e); !ok) return ok;
    // Looking back at earlier entries compares each pair once, at a cost that grows with the
    // square of the entry count. Unique ids are what make the first match in the scoped lookup the
    // only one.
    for (std::size_t j = 0; j < i; ++j) {
      if (r.entries[j].signing_key_id == e.signing_key_id)
        return std::unexpected(message::fill(kDuplicateKeyId, unicode::quoted(e.signing_key_id)));
    }
    // Two empty optionals compare equal, so without this test a second entry with no enclave_id
    // would be refused as a duplicate.
    if (e.enclave_id) {
      for (std::size_t j = 0; j < i; ++j) {
        if (r.entries[j].enclave_id == e.enclave_id)
          return std::unexpected(message::fill(kDuplicateEnclaveId, label_of(e)));
      }
    }
  }
  return {};
}

WindowStatus InterimKeyRegistry::window_status(u128 t) const {
  if (auto not_before = parse_u128(not_before_ns); not_before && t < *not_before) return WindowStatus::NotYetValid;
  // With an unreadable upper bound, any time after 0 that passes the lower bound is Expired. A
  // registry that passed validate_registry_structure has readable bounds.
  const u128 not_after = parse_u128(not_after_ns).value_or(0);
  // For a window of 100 to 200, 99 is NotYetValid, 200 is Within and 201 is Expired.
  return t > not_after ? WindowStatus::Expired : WindowStatus::Within;
}

std::optional<ResolvedKey> InterimKeyRegistry::resolve_scoped_by_signing_key_id(std::string_view key_id,
                                                                                std::string_view tenant,
                                                                                std::string_view deployment,
                                                                                std::string_view environment) const {
  for (const RegistryEntry& e : entries) {
    // Each scope part must be present and equal; an absent one is no wildcard and does not match
    // even an empty argument.
    if (e.signing_key_id == key_id && e.tenant_id && *e.tenant_id == tenant && e.deployment_id &&
        *e.deployment_id == deployment && e.environment && *e.environment == environment) {
      return ResolvedKey::from_entry(e);
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> signing_preimage(const json::Value& document) {
  if (!document.is_object()) return std::unexpected(std::string(kNotAnObject));
  // Erasing works on a copy, because verification still needs the signature in the document for
  // its hash. Using the JSON value rather than the typed record keeps undeclared members under the
  // signature.
  json::Value body = document;
  body.erase("signature");
  auto preimage = v1::schema_prefixed_canonical_bytes(kRegistrySchema, body);
  if (!preimage) return std::unexpected(message::fill(kCanonicalizing, preimage.error().to_string()));
  return std::move(*preimage);
}

std::expected<VerifiedInterimKeyRegistry, std::string> verify_interim_key_registry(
    std::string_view bytes, std::span<const std::array<std::uint8_t, 32>> pinned_signer_keys) {
  if (pinned_signer_keys.empty()) return std::unexpected(std::string(kNoPinnedSigners));
  auto document = json::parse(bytes);
  if (!document) return std::unexpected(message::fill(kParsing, document.error().to_string()));

  const json::Value* schema = document->find("schema");
  const std::string found_schema = schema != nullptr && schema->is_string() ? schema->as_string() : std::string();
  if (found_schema != kRegistrySchema)
    return std::unexpected(message::fill(kUnexpectedSchema, unicode::quoted(found_schema), kRegistrySchema));
  const json::Value* signature = document->find("signature");
  if (signature == nullptr || !signature->is_object()) return std::unexpected(std::string(kUnsigned));
  auto algorithm = signature_text(*signature, "algorithm");
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  if (*algorithm != "Ed25519") return std::unexpected(message::fill(kAlgorithmNotPinned, *algorithm));
  auto domain = signature_text(*signature, "domain_separator");
  if (!domain) return std::unexpected(std::move(domain.error()));
  // The signature object is left out of the signed bytes, so its fields are checked on their own.
  // The preimage is prefixed with the constant, not with this text.
  if (*domain != kRegistrySchema)
    return std::unexpected(message::fill(kDomainSeparatorMismatch, *domain, kRegistrySchema));
  auto public_key_text = signature_text(*signature, "public_key");
  if (!public_key_text) return std::unexpected(std::move(public_key_text.error()));
  auto signature_b64 = signature_text(*signature, "signature");
  if (!signature_b64) return std::unexpected(std::move(signature_b64.error()));

  auto public_key = base64::decode(unicode::trim(*public_key_text));
  if (!public_key) return std::unexpected(message::fill(kDecodingSignerPublicKey, public_key.error().to_string()));
  if (public_key->size() != 32) return std::unexpected(std::string(kSignerPublicKeyLength));
  // Decoded bytes are compared, not base64 text. Without this test a document signed by any key
  // that it names itself would pass the signature check below.
  const bool pinned = std::ranges::any_of(
      pinned_signer_keys, [&](const std::array<std::uint8_t, 32>& k) { return crypto::as_chars(k) == *public_key; });
  if (!pinned) return std::unexpected(std::string(kSignerNotPinned));
  auto signature_bytes = base64::decode(unicode::trim(*signature_b64));
  if (!signature_bytes) return std::unexpected(message::fill(kDecodingSignature, signature_bytes.error().to_string()));
  auto key = crypto::VerifyingKey::from_bytes(*public_key);
  if (!key) return std::unexpected(message::fill(kSignerKey, key.error().to_string()));
  auto preimage = signing_preimage(*document);
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  if (auto ok = crypto::ed25519_verify(*key, *preimage, *signature_bytes); !ok)
    return std::unexpected(message::fill(kSignatureInvalid, ok.error().to_string()));

  // The record is read from the same value whose signature was just checked, so no unsigned
  // content reaches the result.
  auto registry = InterimKeyRegistry::read_from_value(*document);
  if (!registry) return std::unexpected(message::fill(kMalformed, registry.error()));
  // Nothing here consults a clock: an expired registry still verifies, and the caller must ask
  // window_status.
  if (auto ok = validate_registry_structure(*registry); !ok) return std::unexpected(std::move(ok.error()));
  // The signature is part of this hash, so the same content signed by two keys gives two different
  // hashes.
  auto canonical = crypto::canonical_json(*document);
  if (!canonical) return std::unexpected(message::fill(kCanonicalizingSigned, canonical.error().to_string()));
  return VerifiedInterimKeyRegistry{std::move(*registry), crypto::sha256_hex(*canonical),
                                    v1::key_id_from_bytes(*public_key)};
}

}  // namespace varnel::interim_key_registry
