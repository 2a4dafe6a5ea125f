/*
 * Computes and verifies a record's self-hash by stripping the excluded members, serialising the
 * rest behind the schema identifier and hashing those bytes. Each stage owns the form it receives
 * and moves it on to the next. Verification saves the stored digest first, then runs the same
 * chain and compares. A canonicaliser failure travels up as an error message, apart from a plain
 * mismatch.
 */
#include "schemas/runtime/self_hash.h"

#include <utility>

#include "core/crypto.h"

namespace varnel::schemas {
namespace {

// Walks down the objects named by all pieces but the last and removes the last piece's member there.
void remove_path(json::Value& value, std::string_view path) {
  json::Value* current = &value;
  std::size_t dot;
  // For "a.b.hash" the loop steps into "a", then "b", and leaves "hash" for the erase below.
  while ((dot = path.find('.')) != std::string_view::npos) {
    current = current->find(path.substr(0, dot));
    // A missing or non-object step means there is nothing to remove, so the form stays unchanged.
    if (current == nullptr || !current->is_object()) return;
    path.remove_prefix(dot + 1);
  }
  current->erase(path);
}

const json::Value* find_path(const json::Value& value, std::string_view path) {
  const json::Value* current = &value;
  std::size_t dot;
  while ((dot = path.find('.')) != std::string_view::npos) {
    current = current->find(path.substr(0, dot));
    if (current == nullptr) return nullptr;
    path.remove_prefix(dot + 1);
  }
  return current->find(path);
}

}  // namespace

json::Value self_hash_preimage(json::Value form, const SelfHashConvention& c) {
  // With both members gone, the digest does not cover itself, and adding or replacing signatures
  // leaves it unchanged.
  remove_path(form, c.hash_member);
  remove_path(form, c.signature_set_member);
  return form;
}

Read<std::string> self_hash_canonical_bytes(json::Value form, const SelfHashConvention& c) {
  auto canonical = crypto::canonical_json(self_hash_preimage(std::move(form), c));
  if (!canonical) return std::unexpected(canonical.error().to_string());
  std::string bytes(c.schema_id);
  // The identifier is part of the hashed bytes, so equal bodies under different schemas give
  // different input.
  bytes.push_back('\n');
  return bytes.append(*canonical);
}

Read<std::string> compute_self_hash(json::Value form, const SelfHashConvention& c) {
  Read<std::string> bytes = self_hash_canonical_bytes(std::move(form), c);
  if (!bytes) return bytes;
  return crypto::sha256_hex(*bytes);
}

Read<bool> verify_self_hash(json::Value form, const SelfHashConvention& c) {
  const json::Value* stored = find_path(form, c.hash_member);
  if (stored == nullptr || !stored->is_string()) return std::unexpected(std::string(kSelfHashFieldMissing));
  // Copied out because `stored` points into `form`, which the next line moves away.
  const std::string expected = stored->as_string();
  Read<std::string> actual = compute_self_hash(std::move(form), c);
  if (!actual) return std::unexpected(std::move(actual.error()));
  return *actual == expected;
}

}  // namespace varnel::schemas
