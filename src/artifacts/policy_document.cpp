// Members that are absent or not strings read as empty text. The signature and the anchor's key are
// base64 trimmed of White_Space, and an all-zero signature is refused before any key is decoded.

#include "artifacts/policy_document.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/unicode.h"

namespace varnel::policy_document {
namespace {

using trust_anchor::AnchorResolution;
using trust_anchor::AnchorRole;

// A member's text; absent or not a string reads as empty.
std::string_view text_member(const json::Value& document, std::string_view name) {
  const json::Value* v = document.find(name);
  return v != nullptr && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

// A copy of the document with each of `blanked` set to the empty string (added when missing), when it
// is an object; its canonical JSON, or none.
std::optional<std::string> canonical_with_blanks(const json::Value& document,
                                                 std::initializer_list<std::string_view> blanked) {
  json::Value copy = document;
  if (copy.is_object()) {
    for (std::string_view name : blanked) copy.set(name, json::Value::string(""));
  }
  auto text = crypto::canonical_json(copy);
  if (!text) return std::nullopt;
  return std::move(*text);
}

const trust_anchor::TrustAnchor* first_active_anchor(const trust_anchor::TrustAnchorSet& manifest,
                                                     std::string_view key_id) {
  auto it = std::ranges::find_if(manifest.anchors, [&](const trust_anchor::TrustAnchor& a) {
    return a.status == trust_anchor::kActive && a.key_id == key_id;
  });
  return it == manifest.anchors.end() ? nullptr : &*it;
}

}  // namespace

std::string PolicyDocumentError::to_string() const {
  if (const auto* e = std::get_if<ContentHashMismatch>(&variant_)) {
    return "PolicyDocument content_hash mismatch (artifact tampered): expected " + e->expected + ", recomputed " +
           e->recomputed;
  }
  return "PolicyDocument Ed25519 signature failed to verify against the published Manifest trust anchor "
         "(signer_key_id=" +
         std::get<SignatureFailed>(variant_).signer_key_id + ")";
}

std::expected<void, PolicyDocumentError> verify_content_hash(const json::Value& document) {
  std::string expected(text_member(document, "content_hash"));
  const std::optional<std::string> text = canonical_with_blanks(document, {"content_hash", "signature"});
  std::string recomputed = text ? "sha256:" + crypto::sha256_hex(*text) : std::string();
  if (!text || expected != recomputed)
    return std::unexpected(PolicyDocumentError(ContentHashMismatch{std::move(expected), std::move(recomputed)}));
  return {};
}

std::expected<SignedPolicy, PolicyDocumentError> verify_signed_policy(
    const json::Value& document, const std::optional<trust_anchor::TrustAnchorSet>& manifest) {
  if (!manifest) return SignedPolicy::NotAnchored;
  const std::string_view signer_key_id = text_member(document, "signer_key_id");
  const std::size_t colon = signer_key_id.rfind(':');
  const std::string_view key_id = colon == std::string_view::npos ? signer_key_id : signer_key_id.substr(colon + 1);

  // The key is the first active anchor's with that key id, never a later one's, and it speaks for
  // policy documents only where the manifest holds it under the manifest role.
  const trust_anchor::TrustAnchor* anchor = first_active_anchor(*manifest, key_id);
  if (anchor == nullptr) return SignedPolicy::NotAnchored;
  constexpr std::array kAccepted = {AnchorRole::Manifest};
  const AnchorResolution resolution = manifest->resolve(anchor->public_key, kAccepted).code;
  if (resolution != AnchorResolution::Anchored && resolution != AnchorResolution::AnchoredIndependent)
    return SignedPolicy::NotAnchored;

  const auto failed = std::unexpected(PolicyDocumentError(SignatureFailed{std::string(signer_key_id)}));
  auto signature = base64::decode(unicode::trim(text_member(document, "signature")));
  if (!signature || std::ranges::all_of(*signature, [](char c) { return c == 0; })) return failed;
  const std::optional<std::string> text = canonical_with_blanks(document, {"signature"});
  if (!text) return failed;
  auto key_bytes = base64::decode(unicode::trim(anchor->public_key));
  if (!key_bytes) return failed;
  auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return failed;
  const crypto::Digest digest = crypto::sha256_digest(*text);
  if (!crypto::ed25519_verify(*key, crypto::as_chars(digest), *signature)) return failed;
  return SignedPolicy::Verified;
}

}  // namespace varnel::policy_document
