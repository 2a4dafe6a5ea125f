#pragma once
// The self-hash of the records that carry their own digest: the lowercase hex SHA-256 of the schema
// identifier, a line feed and the canonical JSON of the record's JSON form without its hash member and
// its signature set. The digest covers the record as written back, never the document it was read from.

#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

inline constexpr std::string_view kSelfHashFieldMissing = "self-hash field missing";

struct SelfHashConvention {
  std::string_view schema_id;             // "varnel.config_revision.v1"
  std::string_view hash_member;           // "config_revision_sha256"; a dotted path walks nested objects
  std::string_view signature_set_member;  // "signature_set"
};

// The form without the two excluded members (each removed if present).
json::Value self_hash_preimage(json::Value form, const SelfHashConvention& c);
// Schema identifier, 0x0A, canonical JSON of the preimage; or the canonicaliser's message.
Read<std::string> self_hash_canonical_bytes(json::Value form, const SelfHashConvention& c);
// The digest text the hash member should hold.
Read<std::string> compute_self_hash(json::Value form, const SelfHashConvention& c);
// Whether the stored hash equals the recomputed one; "self-hash field missing" when the form has no
// string at the hash member. A mismatch is false, not an error.
Read<bool> verify_self_hash(json::Value form, const SelfHashConvention& c);

// The same, from a record through its writer (a writer failure is the message).
template <class T>
Read<json::Value> self_hash_preimage_of(const T& rec, const SelfHashConvention& c) {
  Written form = T::to_value(rec);
  if (!form) return form;
  return self_hash_preimage(std::move(*form), c);
}

template <class T>
Read<std::string> self_hash_canonical_bytes_of(const T& rec, const SelfHashConvention& c) {
  Written form = T::to_value(rec);
  if (!form) return std::unexpected(std::move(form.error()));
  return self_hash_canonical_bytes(std::move(*form), c);
}

template <class T>
Read<bool> verify_self_hash_of(const T& rec, const SelfHashConvention& c) {
  Written form = T::to_value(rec);
  if (!form) return std::unexpected(std::move(form.error()));
  return verify_self_hash(std::move(*form), c);
}

}  // namespace varnel::schemas
