#pragma once
// Checks of a signed policy document (the charter policy document among them), in two independent
// operations: its content hash against its content, and its Ed25519 signature against the key that a
// pinned trust-anchor manifest publishes under the manifest role for the document's signer.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/value.h"
#include "trust/trust_anchor.h"

namespace varnel::policy_document {

struct ContentHashMismatch {
  std::string expected;    // the document's content_hash
  std::string recomputed;  // empty when the document has no canonical form
  friend bool operator==(const ContentHashMismatch&, const ContentHashMismatch&) = default;
};
struct SignatureFailed {
  std::string signer_key_id;  // the document's whole signer_key_id
  friend bool operator==(const SignatureFailed&, const SignatureFailed&) = default;
};

class PolicyDocumentError {
 public:
  using Variant = std::variant<ContentHashMismatch, SignatureFailed>;

  PolicyDocumentError(Variant v) : variant_(std::move(v)) {}  // NOLINT(google-explicit-constructor)

  const Variant& variant() const noexcept { return variant_; }
  std::string to_string() const;
  std::vector<std::string> sources() const { return {}; }
  friend bool operator==(const PolicyDocumentError&, const PolicyDocumentError&) = default;

 private:
  Variant variant_;
};

// The answer of a signature check that did not fail. NotAnchored is no error: no usable manifest-role
// anchor speaks for the signer, and the caller decides.
enum class SignedPolicy : std::uint8_t { NotAnchored, Verified };

// `content_hash` must equal "sha256:" and the hexadecimal SHA-256 of the canonical JSON of the document
// with content_hash and signature empty, byte for byte.
std::expected<void, PolicyDocumentError> verify_content_hash(const json::Value& document);

// The signature by the public key of the first active anchor whose key_id is the part of signer_key_id
// after its last ":", provided that key is anchored under the manifest role; over the SHA-256 of the
// canonical JSON of the document with only `signature` empty. `manifest` has had its pin and
// self-signature checked by the caller.
std::expected<SignedPolicy, PolicyDocumentError> verify_signed_policy(
    const json::Value& document, const std::optional<trust_anchor::TrustAnchorSet>& manifest);

}  // namespace varnel::policy_document
