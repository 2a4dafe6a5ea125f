#pragma once
// The default charter policy document: the compiled enforcement plan (dotted-key assignments, one per
// line) projected into rules and signed under the fingerprint-signed convention of policy documents by
// the charter-release key, and by no other key: a box publishes only the pinned charter-release public
// key as a manifest anchor, so a charter signed by any other key would never verify there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/crypto.h"
#include "platform/json/value.h"

namespace varnel::charter_policy_document {

inline constexpr std::string_view kSchema = "varnel.charter_policy_document.v1";
inline constexpr std::string_view kPolicySource = "varnel.default_enforcement_plan";
inline constexpr std::string_view kPolicyIdPrefix = "varnel-default-charter-";
// The key label of the release charter's signer_key_id.
inline constexpr std::string_view kReleaseKeyLabel = "standard_charter_release_prod_1";

// The pinned charter-release public key as it is compiled in (a build setting): 64 hexadecimal digits.
extern const std::string_view CHARTER_RELEASE_PUBLIC_KEY_HEX;

struct PlanNotUtf8 {
  std::string error;  // "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete ..."
  friend bool operator==(const PlanNotUtf8&, const PlanNotUtf8&) = default;
};
struct LineNotAssignment {
  std::string line;  // the trimmed line
  std::size_t line_number = 0;
  friend bool operator==(const LineNotAssignment&, const LineNotAssignment&) = default;
};
struct NoAssignments {
  friend bool operator==(const NoAssignments&, const NoAssignments&) = default;
};
struct SigningKeyMismatch {
  std::string expected;  // the pinned key's text as stored
  std::string got;       // the offered public key, lowercase hexadecimal
  friend bool operator==(const SigningKeyMismatch&, const SigningKeyMismatch&) = default;
};
struct PinnedKeyMalformed {
  std::string text;
  friend bool operator==(const PinnedKeyMalformed&, const PinnedKeyMalformed&) = default;
};
struct Canonicalization {
  std::string error;  // the canonical encoder's display text
  friend bool operator==(const Canonicalization&, const Canonicalization&) = default;
};

class CharterPolicyError {
 public:
  using Variant = std::variant<PlanNotUtf8, LineNotAssignment, NoAssignments, SigningKeyMismatch, PinnedKeyMalformed,
                               Canonicalization>;

  CharterPolicyError(Variant v) : variant_(std::move(v)) {}  // NOLINT(google-explicit-constructor)

  const Variant& variant() const noexcept { return variant_; }
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }
  friend bool operator==(const CharterPolicyError&, const CharterPolicyError&) = default;

 private:
  Variant variant_;
};

template <class T>
using Result = std::expected<T, CharterPolicyError>;

using PublicKey = std::array<std::uint8_t, 32>;

struct SignedCharterPolicy {
  std::string policy_id;
  std::string enforcement_plan_sha256;
  std::string content_hash;
  std::string signer_key_id;
  json::Value document;

  // The charter file: the canonical JSON of `document` and one line feed.
  Result<std::string> to_bytes() const;
};

// The compiled-in key, decoded; PinnedKeyMalformed "not hex: {reason}" or "must decode to exactly 32
// bytes".
Result<PublicKey> charter_release_public_key();
// The same for any key text.
Result<PublicKey> decode_pinned_key(std::string_view hex_text);

// The unsigned document (content_hash and signature empty). Errors: PlanNotUtf8, LineNotAssignment,
// NoAssignments.
Result<json::Value> project_enforcement_plan(std::string_view plan, std::string_view signer_key_id);

// Projects the plan under "{key_label}:{key id}", sets the content hash, then signs the SHA-256 of the
// canonical JSON with only `signature` empty.
Result<SignedCharterPolicy> sign_enforcement_plan(std::string_view plan, std::string_view key_label,
                                                  const crypto::SigningKey& key);

// Refuses a key whose public key is not the pinned one before the plan is read, then signs under
// kReleaseKeyLabel. The second form pins `pinned_hex` instead of the compiled-in key.
Result<SignedCharterPolicy> sign_release_default_charter(std::string_view plan, const crypto::SigningKey& key);
Result<SignedCharterPolicy> sign_release_default_charter(std::string_view plan, const crypto::SigningKey& key,
                                                         std::string_view pinned_hex);

Result<std::string> canonical(const json::Value& value);

// Sets `name` on an object (replacing a value already there); on any other value drops `value`.
void insert(json::Value& document, std::string_view name, json::Value value);

}  // namespace varnel::charter_policy_document
