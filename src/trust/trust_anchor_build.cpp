// Building trust-anchor manifests: reading the public-only signer registry, the key-collision guards, seeds, the
// two builders, the seal, and the byte-stable on-disk form.

#include "trust/trust_anchor_build.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "core/message.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/secret.h"
#include "platform/unicode.h"

namespace varnel::trust_anchor_build {
namespace {

using Kind = ManifestBuildErrorKind;

// The unexpected value converts to whatever `Built<T>` the caller returns, so one helper serves
// functions with different result types.
std::unexpected<ManifestBuildError> fail(Kind kind, std::string message) {
  return std::unexpected(ManifestBuildError{kind, std::move(message)});
}

// The result is a view that owns nothing, so the key array behind it must outlive every use of it.
std::string_view bytes_of(const std::array<std::uint8_t, 32>& key) { return crypto::as_chars(key); }

// ---- signer registry ----

constexpr std::string_view kEntryMembers[] = {"key_id", "public_key", "status", "not_after"};
// An entry with another status is refused by `read_entry`. Revoked and retired entries are still
// read and checked in full, but only "active" ones become anchors or take part in the collision
// guards.
constexpr std::string_view kStatuses[] = {"active", "revoked", "retired"};
// These must stay in lower case, because `reject_banned_keys` looks for them inside member names
// it has already lowered.
constexpr std::string_view kBannedFragments[] = {"seed", "private_key", "secret"};

ManifestBuildError registry_error(std::string message) { return {Kind::RegistryInvalid, std::move(message)}; }

// Gives error messages the place of an entry, counted from zero: role "model_signer" and index 0
// give "model_signer[0]".
std::string entry_path(std::string_view role, std::size_t index) {
  return std::string(role) + "[" + std::to_string(index) + "]";
}

// Why 32 key bytes must not become an anchor, if they must not: no curve point, or a point of small
// order, under which a forged signature verifies for any message.
std::optional<std::string_view> unusable_key_reason(std::string_view key) {
  // The curve check has to come first, since the small-order test needs a decoded point to work
  // on.
  auto point = crypto::VerifyingKey::from_bytes(key);
  if (!point) return kNotACurvePoint;
  if (point->has_small_order()) return kSmallOrder;
  return std::nullopt;
}

// Checks run from shape to content: object, all members present, text members, status, then the
// key itself. The first failure is returned, so a bad entry yields one message. The entry's own
// key_id must be non-empty text but is not kept; `anchor` derives the id from the key bytes
// instead.
Built<SignerEntry> read_entry(const json::Value& entry, std::string_view role, std::size_t index) {
  const std::string path = entry_path(role, index);
  if (!entry.is_object()) return std::unexpected(registry_error(message::fill(kEntryNotObject, path)));
  for (std::string_view name : kEntryMembers) {
    if (entry.find(name) == nullptr)
      return std::unexpected(registry_error(message::fill(kEntryMissingKey, path, name)));
  }
  // Proves these members are non-empty strings, which the direct `as_string` call on "status"
  // below relies on. "public_key" is left out here because its text is needed later and is fetched
  // there.
  for (std::string_view name : {"key_id", "not_after", "status"}) {
    if (auto text = SignerRegistry::parse_entry(entry, role, index, name); !text) return std::unexpected(text.error());
  }
  const std::string& status = entry.find("status")->as_string();
  if (std::ranges::find(kStatuses, status) == std::end(kStatuses))
    return std::unexpected(registry_error(message::fill(kEntryStatus, path, status)));
  auto text = SignerRegistry::parse_entry(entry, role, index, "public_key");
  if (!text) return std::unexpected(text.error());
  auto key = base64::decode(*text);
  if (!key) return std::unexpected(registry_error(message::fill(kEntryKeyNotBase64, path, key.error().to_string())));
  // The length is that of the decoded bytes, not of the text: 32 bytes make 44 characters of
  // padded base64.
  if (key->size() != 32)
    return std::unexpected(registry_error(message::fill(kEntryKeyLength, path, std::to_string(key->size()))));
  if (auto reason = unusable_key_reason(*key))
    return std::unexpected(registry_error(message::fill(kEntryKeyUnusable, path, *reason)));
  // Encoding the decoded bytes again makes the stored text depend on the key alone and not on how
  // the registry spelled it. It must happen before the next line moves the bytes out of `key`.
  std::string reencoded = base64::encode(*key);
  return SignerEntry{std::move(*key), std::move(reencoded), status};
}

// ---- guards ----

struct Labelled {
  std::string_view label;
  const std::string* key;  // nullptr when absent
};

// The pointers lead into `hosted`, which must outlive the list. The fixed order also decides which
// key is named first when several would fail a check.
std::array<Labelled, 3> hosted_list(const HostedKeys& hosted) {
  auto ptr = [](const std::optional<std::string>& k) { return k ? &*k : nullptr; };
  return {{{"binding_signer", ptr(hosted.binding_signer)},
           {"capability_issuer", ptr(hosted.capability_issuer)},
           {"mint_issuer", ptr(hosted.mint_issuer)}}};
}

// Active registry keys with their role, model signers first.
std::vector<std::pair<std::string_view, const std::string*>> active_registry_keys(const SignerRegistry* registry) {
  // Holds pointers to the key bytes inside the registry, so the registry must not change while the
  // list is in use. The status filter matches `active_anchors`, so the guards compare against the
  // same registry keys that end up in the manifest. A null registry gives an empty list.
  std::vector<std::pair<std::string_view, const std::string*>> out;
  if (registry == nullptr) return out;
  for (const auto& [role, list] : {std::pair{REGISTRY_ROLES[0], &registry->model_signer},
                                   std::pair{REGISTRY_ROLES[1], &registry->catalog_signer}}) {
    for (const SignerEntry& e : *list)
      if (e.status == "active") out.emplace_back(role, &e.key_bytes);
  }
  return out;
}

// ---- on-disk form ----

bool is_ascii(std::string_view s) {
  // The cast matters where plain char is signed: byte 0xC3 would be negative there, compare below
  // 0x80 and pass as ASCII.
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string quoted(std::string_view s) { return unicode::quoted(unicode::lossy(s)); }

}  // namespace

std::string_view code(ManifestBuildErrorKind kind) noexcept {
  // Indexed by the numeric value of the kind, so the order here must follow the enum, and a new
  // kind needs its text at the same position.
  static constexpr std::string_view kCodes[] = {
      "pubkey_malformed",        "witness_equals_tovrin",  "hosted_evidence_key_collision", "registry_invalid",
      "manifest_policy_invalid", "self_signature_invalid", "charter_release_key_collision"};
  return kCodes[static_cast<std::size_t>(kind)];
}

std::string key_id_of(std::string_view key_bytes) { return v1::key_id_from_bytes(key_bytes); }

// Key id and base64 text both come from the same bytes, so they cannot disagree. The status is set
// to active unconditionally, which is why callers with registry entries filter on status first.
// The length of the bytes is not checked here.
TrustAnchor anchor(AnchorRole role, std::string_view key_bytes, bool independent) {
  return TrustAnchor{key_id_of(key_bytes),
                     role,
                     std::string(trust_anchor::kEd25519),
                     base64::encode(key_bytes),
                     std::string(trust_anchor::kActive),
                     independent};
}

// ---- signer registry ----

Built<SignerRegistry> SignerRegistry::from_json(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(registry_error(message::fill(kRegistryNotJson, value.error().to_string())));
  if (!value->is_object()) return std::unexpected(registry_error(std::string(kRegistryNotObject)));
  // Runs before any structural check and over the whole tree, so a forbidden member is reported
  // even when it sits under an unknown role or in a member the later steps would skip.
  if (auto clean = reject_banned_keys("registry", *value); !clean) return std::unexpected(clean.error());
  for (std::string_view role : REGISTRY_ROLES) {
    if (value->find(role) == nullptr) return std::unexpected(registry_error(message::fill(kRegistryMissingRole, role)));
  }
  // Names starting with "_" are let through and then ignored, which leaves room for notes. They
  // have still passed the scan above: "_note" is accepted, while "_seed_note" was already refused
  // for containing "seed".
  for (const json::Member& m : value->as_object()) {
    if (std::ranges::find(REGISTRY_ROLES, m.name) == REGISTRY_ROLES.end() && !m.name.starts_with("_"))
      return std::unexpected(registry_error(message::fill(kRegistryUnknownRole, m.name)));
  }
  SignerRegistry registry;
  // The lookups here cannot return null, as both roles were found above. An empty array is valid
  // and simply adds no entries.
  for (std::string_view role : REGISTRY_ROLES) {
    const json::Value& list = *value->find(role);
    if (!list.is_array()) return std::unexpected(registry_error(message::fill(kRegistryRoleNotArray, role)));
    auto& entries = role == REGISTRY_ROLES[0] ? registry.model_signer : registry.catalog_signer;
    for (std::size_t i = 0; i < list.as_array().size(); ++i) {
      auto entry = read_entry(list.as_array()[i], role, i);
      if (!entry) return std::unexpected(std::move(entry.error()));
      entries.push_back(std::move(*entry));
    }
  }
  return registry;
}

// Walks the value depth first and extends the path as it goes, for example
// "registry.model_signer[0]". Only member names are tested, not string values. The message carries
// the path and the name but not the member's value, so key material does not reach an error text.
Built<void> SignerRegistry::reject_banned_keys(std::string_view path, const json::Value& value) {
  if (value.is_array()) {
    const json::Array& elements = value.as_array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (auto ok = reject_banned_keys(std::string(path) + "[" + std::to_string(i) + "]", elements[i]); !ok) return ok;
    }
  } else if (value.is_object()) {
    for (const json::Member& m : value.as_object()) {
      const std::string lowered = unicode::lowercase(m.name);
      // Matches anywhere in the name, so "Signing_Seed" is caught through its lowered form
      // "signing_seed". A new registry member whose name merely contains a fragment would be
      // refused as well.
      if (std::ranges::any_of(kBannedFragments, [&](std::string_view f) { return lowered.contains(f); })) {
        return std::unexpected(registry_error(message::fill(kForbiddenMember, path, m.name)));
      }
      if (auto ok = reject_banned_keys(std::string(path) + "." + m.name, m.value); !ok) return ok;
    }
  }
  return {};
}

Built<std::string> SignerRegistry::parse_entry(const json::Value& entry, std::string_view role, std::size_t index,
                                               std::string_view name) {
  const json::Value* member = entry.find(name);
  // A missing member, one that is not a string and an empty string all give the same error. The
  // order of the tests keeps the null pointer and the wrong kind from being read.
  if (member == nullptr || !member->is_string() || member->as_string().empty()) {
    return std::unexpected(registry_error(message::fill(kEntryMemberNotText, entry_path(role, index), name)));
  }
  return member->as_string();
}

// Model signers come before catalog signers, each in registry order. `seal` keeps that order, so
// it shows in the signed bytes and in lookups, which scan from the first anchor.
std::vector<TrustAnchor> SignerRegistry::active_anchors() const {
  std::vector<TrustAnchor> out;
  for (const SignerEntry& e : model_signer)
    if (e.status == "active") out.push_back(anchor(AnchorRole::ModelSigner, e.key_bytes, false));
  for (const SignerEntry& e : catalog_signer)
    if (e.status == "active") out.push_back(anchor(AnchorRole::CatalogSigner, e.key_bytes, false));
  return out;
}

// ---- guards ----

Built<void> refuse_hosted_evidence_key_collision(std::string_view witness, std::string_view tovrin,
                                                 std::string_view manifest, const SignerRegistry* registry,
                                                 const HostedKeys& hosted) {
  // Each hosted key is compared with the three deployment keys, then the active registry keys, and
  // finally with the other hosted keys. The first match decides the message.
  const auto hosted_keys = hosted_list(hosted);
  const auto registry_keys = active_registry_keys(registry);
  const std::pair<std::string_view, std::string_view> deployment[] = {
      {"witness", witness}, {"tovrin", tovrin}, {"manifest", manifest}};
  for (const Labelled& h : hosted_keys) {
    if (h.key == nullptr) continue;
    if (h.key->size() == 32) {
      for (const auto& [label, key] : deployment) {
        if (*h.key == key)
          return fail(Kind::HostedEvidenceKeyCollision, message::fill(kHostedCollision, h.label, label));
      }
    }
    for (const auto& [role, key] : registry_keys) {
      if (*h.key == *key)
        return fail(Kind::HostedEvidenceKeyCollision, message::fill(kHostedRegistryCollision, h.label, role));
    }
  }
  // Starting `b` after `a` visits each pair once: (0,1), (0,2), (1,2). Two absent keys do not
  // count as equal, because both pointers must be set before the strings are compared.
  for (std::size_t a = 0; a < hosted_keys.size(); ++a) {
    for (std::size_t b = a + 1; b < hosted_keys.size(); ++b) {
      const Labelled& first = hosted_keys[a];
      const Labelled& second = hosted_keys[b];
      if (first.key != nullptr && second.key != nullptr && *first.key == *second.key)
        return fail(Kind::HostedEvidenceKeyCollision, message::fill(kHostedPairCollision, first.label, second.label));
    }
  }
  return {};
}

Built<void> refuse_charter_release_key_collision(std::string_view witness, std::string_view tovrin,
                                                 std::string_view manifest, const SignerRegistry* registry,
                                                 const HostedKeys& hosted,
                                                 const std::optional<std::string>& charter_release) {
  // The key is optional, and without it there is nothing to compare. When present, `assemble`
  // lists it as a further anchor with the Manifest role, so a match would put one key in two
  // anchors.
  if (!charter_release) return {};
  const std::string& key = *charter_release;
  if (key.size() != 32) return fail(Kind::PubkeyMalformed, message::fill(kKeyLength, "charter_release"));
  std::vector<std::pair<std::string_view, std::string_view>> others = {
      {"witness", witness}, {"tovrin", tovrin}, {"manifest (this box's own artifact-signing key)", manifest}};
  // The list is a temporary, but the views added to `others` refer to strings inside `hosted`, so
  // they stay valid after the loop.
  for (const Labelled& h : hosted_list(hosted))
    if (h.key != nullptr) others.emplace_back(h.label, *h.key);
  for (const auto& [label, other] : others) {
    if (other.size() == 32 && other == key)
      return fail(Kind::CharterReleaseKeyCollision, message::fill(kCharterCollision, label));
  }
  for (const auto& [role, other] : active_registry_keys(registry)) {
    if (*other == key) return fail(Kind::CharterReleaseKeyCollision, message::fill(kCharterRegistryCollision, role));
  }
  return {};
}

// ---- seeds ----

Built<std::string> decode_seed_base64(std::string_view trimmed) {
  auto decoded = base64::decode(trimmed);
  if (!decoded) return fail(Kind::PubkeyMalformed, std::string(kSeedNotHexOrBase64));
  Wiped seed(std::move(*decoded));
  if (seed.bytes.size() != 32)
    return fail(Kind::PubkeyMalformed, message::fill(kSeedLength, std::to_string(seed.bytes.size())));
  // Hands the bytes to the caller and leaves the local holder with an empty string.
  return std::exchange(seed.bytes, {});
}

Built<crypto::SigningKey> signing_key_from_seed_text(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  Wiped<> seed;
  // Hex has to be tried before base64. A 32-byte seed in hex is 64 characters that are also valid
  // base64 digits, and read that way they would give 48 bytes and be refused for their length.
  auto hex_bytes = hex::decode(trimmed);
  if (hex_bytes) seed.bytes = std::move(*hex_bytes);
  // Covers two cases at once: text that is not hex, where `seed` is still empty, and hex of
  // another length. Both fall through to base64, whose error is then the one reported.
  if (seed.bytes.size() != 32) {
    // Clears the wrongly sized bytes before the assignment below, which may release or replace the
    // buffer without overwriting it. With an empty seed the size is zero and nothing happens.
    OPENSSL_cleanse(seed.bytes.data(), seed.bytes.size());
    auto b64 = decode_seed_base64(trimmed);
    if (!b64) return std::unexpected(std::move(b64.error()));
    seed.bytes = std::move(*b64);
  }
  auto key = crypto::SigningKey::from_seed_bytes(seed.bytes);
  if (!key) return fail(Kind::PubkeyMalformed, message::fill(kSeedInvalid, key.error().to_string()));
  return std::move(*key);
}

// ---- builders ----

namespace {

// Steps shared by both builders once the three deployment keys are known.
Built<TrustAnchorSet> assemble(std::string_view witness, bool witness_independent, std::string_view tovrin,
                               const crypto::SigningKey& manifest_key, const std::optional<SignerRegistry>& registry,
                               const HostedKeys& hosted, const std::optional<std::string>& charter_release) {
  // The anchor order is fixed here: witness, tovrin, manifest, active registry signers, hosted
  // keys, charter release. Changing it changes the signed preimage and the bytes written to disk.
  const std::string_view manifest = bytes_of(manifest_key.public_key());
  std::vector<TrustAnchor> anchors = {anchor(AnchorRole::Witness, witness, witness_independent),
                                      anchor(AnchorRole::Tovrin, tovrin, false),
                                      anchor(AnchorRole::Manifest, manifest, false)};
  if (registry) std::ranges::move(registry->active_anchors(), std::back_inserter(anchors));
  // A null pointer tells both guards that there is no registry, so they skip those comparisons.
  const SignerRegistry* reg = registry ? &*registry : nullptr;
  // Each guard runs before the keys it protects are added, and a refusal returns without sealing,
  // so no signature is made over a colliding list.
  if (auto ok = refuse_hosted_evidence_key_collision(witness, tovrin, manifest, reg, hosted); !ok)
    return std::unexpected(ok.error());
  if (hosted.binding_signer) anchors.push_back(anchor(AnchorRole::BindingSigner, *hosted.binding_signer, false));
  if (hosted.capability_issuer)
    anchors.push_back(anchor(AnchorRole::CapabilityIssuer, *hosted.capability_issuer, false));
  if (hosted.mint_issuer) anchors.push_back(anchor(AnchorRole::MintIssuer, *hosted.mint_issuer, false));
  if (auto ok = refuse_charter_release_key_collision(witness, tovrin, manifest, reg, hosted, charter_release); !ok)
    return std::unexpected(ok.error());
  if (charter_release) anchors.push_back(anchor(AnchorRole::Manifest, *charter_release, false));
  return seal(std::move(anchors), manifest_key);
}

}  // namespace

// Takes bare public keys, so their lengths are checked here before anything is compared or
// encoded. The witness is marked independent without asking the caller, unlike in
// `build_from_seeds`, where the flag is a parameter.
Built<TrustAnchorSet> build_from_pubkeys(std::string_view witness, std::string_view tovrin,
                                         const crypto::SigningKey& manifest_key,
                                         const std::optional<SignerRegistry>& registry, const HostedKeys& hosted,
                                         const std::optional<std::string>& charter_release) {
  if (witness.size() != 32) return fail(Kind::PubkeyMalformed, message::fill(kKeyLength, "witness"));
  if (tovrin.size() != 32) return fail(Kind::PubkeyMalformed, message::fill(kKeyLength, "tovrin"));
  if (witness == tovrin) return fail(Kind::WitnessEqualsTovrin, std::string(kWitnessEqualsTovrin));
  for (const Labelled& h : hosted_list(hosted)) {
    if (h.key != nullptr && h.key->size() != 32) return fail(Kind::PubkeyMalformed, message::fill(kKeyLength, h.label));
  }
  return assemble(witness, true, tovrin, manifest_key, registry, hosted, charter_release);
}

Built<TrustAnchorSet> build_from_seeds(const crypto::SigningKey& manifest_key, const crypto::SigningKey& tovrin_key,
                                       const crypto::SigningKey& witness_key, bool witness_independent,
                                       const std::optional<SignerRegistry>& registry, const HostedKeys& hosted,
                                       const std::optional<std::string>& charter_release) {
  // These views always cover 32 bytes, because `bytes_of` accepts only a 32-byte array. That is
  // why the length checks on witness and tovrin in `build_from_pubkeys` have no counterpart here.
  const std::string_view witness = bytes_of(witness_key.public_key());
  const std::string_view tovrin = bytes_of(tovrin_key.public_key());
  // With one key in both roles the attestation key would witness its own receipts.
  if (witness == tovrin) return fail(Kind::WitnessEqualsTovrin, std::string(kWitnessEqualsTovrin));
  return assemble(witness, witness_independent, tovrin, manifest_key, registry, hosted, charter_release);
}

// The order is fill, sign, validate, verify. Anchors and policy must be complete before the
// preimage is taken, since a later change to them would break the signature. A manifest is
// returned only after passing the same two checks a reader can run on it.
Built<TrustAnchorSet> seal(std::vector<TrustAnchor> anchors, const crypto::SigningKey& manifest_key) {
  const std::string_view public_key = bytes_of(manifest_key.public_key());
  TrustAnchorSet manifest;
  manifest.schema = std::string(trust_anchor::kManifestSchema);
  manifest.anchors = std::move(anchors);
  // The policy lists every role in `kAllRoles`, so a role missing from that array would make
  // `validate` refuse an anchor that carries it.
  manifest.policy.accepted_roles.assign(trust_anchor::kAllRoles.begin(), trust_anchor::kAllRoles.end());
  manifest.policy.accepted_algorithms = {std::string(trust_anchor::kEd25519)};
  // The last field is filled in after signing. That does not disturb the signature, because the
  // preimage leaves out the whole "signature" member.
  manifest.signature = {std::string(trust_anchor::kEd25519), std::string(trust_anchor::kManifestSchema),
                        key_id_of(public_key), base64::encode(public_key), ""};
  auto preimage = manifest.signing_preimage();
  if (!preimage) return fail(Kind::ManifestPolicyInvalid, message::fill(kSigningPreimage, preimage.error()));
  const crypto::Signature signature = manifest_key.sign(*preimage);
  manifest.signature.signature = base64::encode(signature.data(), signature.size());
  if (auto valid = manifest.validate(); !valid) return fail(Kind::ManifestPolicyInvalid, std::move(valid.error()));
  // Checks the finished signature against the public key stored in the manifest, so a mismatch
  // between the two surfaces here and not at the first reader.
  if (auto verified = manifest.verify_self_signature(); !verified)
    return fail(Kind::SelfSignatureInvalid, std::move(verified.error()));
  return manifest;
}

// ---- on-disk form ----

Built<std::string> stable_manifest_bytes(const TrustAnchorSet& manifest) {
  // Sorting changes the member order from the declared one: schema, anchors, policy, signature
  // becomes anchors, policy, schema, signature. Arrays keep their order. With sorted names and a
  // fixed final newline, equal manifests give equal bytes.
  schemas::Written form = TrustAnchorSet::to_value(manifest);
  if (!form) return fail(Kind::ManifestPolicyInvalid, message::fill(kSerializeManifest, form.error()));
  auto sorted = sort_and_guard(*form);
  if (!sorted) return std::unexpected(std::move(sorted.error()));
  std::string bytes = json::write_pretty(*sorted);
  bytes.push_back('\n');
  return bytes;
}

// Returns a sorted copy and leaves the input untouched. The first refused value ends the whole
// walk, and its error passes up through each level unchanged.
Built<json::Value> sort_and_guard(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null:
    case json::Kind::Bool: return value;
    // The manifest's declared fields are strings, flags, lists and nested records, and roles are
    // written by name, so no number is expected. A number has several spellings, such as 1 and
    // 1.0, which would work against a byte-stable form.
    case json::Kind::Number: return fail(Kind::ManifestPolicyInvalid, std::string(kManifestNumber));
    case json::Kind::String:
      if (!is_ascii(value.as_string()))
        return fail(Kind::ManifestPolicyInvalid, message::fill(kManifestNonAsciiString, quoted(value.as_string())));
      return value;
    case json::Kind::Array: {
      json::Array out;
      out.reserve(value.as_array().size());
      for (const json::Value& element : value.as_array()) {
        auto guarded = sort_and_guard(element);
        if (!guarded) return guarded;
        out.push_back(std::move(*guarded));
      }
      return json::Value::array(std::move(out));
    }
    case json::Kind::Object: {
      std::vector<const json::Member*> members;
      for (const json::Member& m : value.as_object()) members.push_back(&m);
      // Sorts pointers, so no member is copied just to be ordered. Names compare byte by byte,
      // which puts "key_id" before "public_key" and "role" before "status". The stable sort keeps
      // members with equal names in their input order.
      std::ranges::stable_sort(members, [](const json::Member* a, const json::Member* b) {
        return std::string_view(a->name) < std::string_view(b->name);
      });
      json::Object out;
      out.reserve(members.size());
      for (const json::Member* m : members) {
        // Names are tested after sorting, so with several non-ASCII names the error shows the
        // first in sorted order, unless a value before it fails.
        if (!is_ascii(m->name))
          return fail(Kind::ManifestPolicyInvalid, message::fill(kManifestNonAsciiKey, quoted(m->name)));
        auto guarded = sort_and_guard(m->value);
        if (!guarded) return guarded;
        out.push_back({m->name, std::move(*guarded)});
      }
      return json::Value::object(std::move(out));
    }
  }
  // Each case above returns, so this is reached only for a kind the switch does not list.
  return value;
}

}  // namespace varnel::trust_anchor_build
