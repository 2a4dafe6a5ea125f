// Charter policy documents: a compiled enforcement plan, then, after a NUL byte, a policy document as
// `score-episode --charter` reads it. The plan is projected and signed with a fixed test key
// (charter_signer.h); documents are checked against a manifest that anchors that key under the manifest
// role. For every input:
//   - a plan projects exactly when it signs; a projected and signed charter verifies (its content hash,
//     its signature under the manifest, the fingerprint-signed convention with the key) and is
//     recognised as a policy document, before and after it is written to its file and read back; it
//     differs from the projection only in its content hash and signature, and names the plan by its
//     digests; release signing gives the same charter under the pinned key and refuses any other;
//   - the document, whatever its members, signed by the test key as a policy document: it signs exactly
//     when it is an object that has a canonical form with `signer_key_id`, `content_hash` and `signature`
//     set as signing sets them (what it held there is replaced before it is canonicalised, so it does
//     not count), and signing changes nothing else; what the key signs verifies under the manifest and
//     by the convention, also once written and read back; a change to a member the signature covers
//     fails the signature both ways and the content hash too. (A document as given verifies only
//     unmutated, since only the test key's signatures verify, so the target signs what it is given.)

#include <optional>
#include <string>

#include "artifacts/fingerprint_signed.h"
#include "artifacts/policy_document.h"
#include "artifacts/verify_state.h"
#include "charter_signer.h"
#include "core/crypto.h"
#include "fuzz_support.h"
#include "governance/charter_policy_document.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "trust/trust_anchor.h"

using namespace varnel;

namespace {

namespace cpd = charter_policy_document;

struct CharterKeys {
  crypto::SigningKey signer = fuzz::charter_signer();
  crypto::VerifyingKey verifier = *crypto::VerifyingKey::from_bytes(crypto::as_chars(signer.public_key()));
  std::string signer_hex = hex::encode(crypto::as_chars(signer.public_key()));
  std::string foreign_hex =
      hex::encode(crypto::as_chars(fuzz::key_from_label("varnel-verify fuzz: foreign key").public_key()));
  // The signer as the one active manifest-role anchor.
  std::optional<trust_anchor::TrustAnchorSet> manifest = [this] {
    trust_anchor::TrustAnchorSet set;
    set.schema = std::string(trust_anchor::kManifestSchema);
    set.anchors.push_back({fingerprint_signed::key_fingerprint(signer), trust_anchor::AnchorRole::Manifest,
                           std::string(trust_anchor::kEd25519), base64::encode(crypto::as_chars(signer.public_key())),
                           std::string(trust_anchor::kActive), false});
    return set;
  }();
};

const CharterKeys& charter_keys() {
  static const CharterKeys keys;
  return keys;
}

std::string canonical_text(const json::Value& value) {
  auto text = cpd::canonical(value);
  fuzz::require(text.has_value(), "a charter has a canonical text");
  return std::move(*text);
}

bool verifies_under_manifest(const json::Value& document) {
  auto signed_policy = policy_document::verify_signed_policy(document, charter_keys().manifest);
  return policy_document::verify_content_hash(document).has_value() && signed_policy &&
         *signed_policy == policy_document::SignedPolicy::Verified;
}

void check_plan(std::string_view plan) {
  const CharterKeys& keys = charter_keys();
  auto signed_charter = cpd::sign_enforcement_plan(plan, cpd::kReleaseKeyLabel, keys.signer);
  auto projected = cpd::project_enforcement_plan(
      plan, std::string(cpd::kReleaseKeyLabel) + ":" + fingerprint_signed::key_fingerprint(keys.signer));
  fuzz::require(signed_charter.has_value() == projected.has_value(), "a plan signs exactly when it projects");
  auto foreign = cpd::sign_release_default_charter(plan, keys.signer, keys.foreign_hex);
  fuzz::require(!foreign && std::holds_alternative<cpd::SigningKeyMismatch>(foreign.error().variant()),
                "release signing refuses a key that is not the pinned one");
  if (!signed_charter) return;

  const json::Value& document = signed_charter->document;
  fuzz::require(verifies_under_manifest(document), "a signed charter verifies under the manifest");
  fuzz::require(
      fingerprint_signed::verify(document, fingerprint_signed::SignedKind::PolicyDocument, keys.verifier).has_value(),
      "a signed charter verifies as a fingerprint-signed policy document");
  fuzz::require(fingerprint_signed::detect_for_signing(document) == fingerprint_signed::SignedKind::PolicyDocument,
                "a signed charter is detected as a policy document");
  fuzz::require(verify_state::verify_artifact(document, nullptr) ==
                    verify_state::ArtifactVerdict{verify_state::ArtifactKind::PolicyDocument,
                                                  verify_state::VerifyState::IncompleteProof},
                "a signed charter is recognised as a policy document");

  json::Value unsigned_form = document;
  unsigned_form.set("content_hash", json::Value::string(""));
  unsigned_form.set("signature", json::Value::string(""));
  fuzz::require(canonical_text(unsigned_form) == canonical_text(*projected),
                "signing changes only the content hash and the signature");
  const std::string plan_hex = crypto::sha256_hex(plan);
  fuzz::require(signed_charter->policy_id == std::string(cpd::kPolicyIdPrefix) + plan_hex.substr(0, 16) &&
                    signed_charter->enforcement_plan_sha256 == "sha256:" + plan_hex,
                "the charter names the plan by its digests");

  auto bytes = signed_charter->to_bytes();
  fuzz::require(bytes.has_value() && bytes->ends_with("}\n"), "the charter file is one line of JSON");
  auto read_back = json::parse(*bytes);
  fuzz::require(read_back.has_value() && canonical_text(*read_back) == canonical_text(document),
                "the charter file reads back as the charter, so it verifies as the charter does");

  auto release = cpd::sign_release_default_charter(plan, keys.signer, keys.signer_hex);
  fuzz::require(release.has_value() && release->to_bytes() == bytes,
                "release signing under the pinned key gives the same charter");
}

// The document with one member the signature covers changed: its first member other than `signature`
// and `signer_key_id` (which names the key rather than being checked by it) wrapped in an array, or a
// member added when it has none.
json::Value tampered(json::Value document) {
  for (json::Member& m : document.as_object()) {
    if (m.name != "signature" && m.name != "signer_key_id") {
      m.value = json::Value::array({std::move(m.value)});
      return document;
    }
  }
  document.set("tampered", json::Value::boolean(true));
  return document;
}

// The document with the members signing sets as they are when its content hash is taken: named by the
// key's fingerprint, content hash and signature blank. A non-object stays as it is.
json::Value with_signing_members(json::Value document) {
  cpd::insert(document, "signer_key_id",
              json::Value::string(fingerprint_signed::key_fingerprint(charter_keys().signer)));
  cpd::insert(document, "content_hash", json::Value::string(""));
  cpd::insert(document, "signature", json::Value::string(""));
  return document;
}

bool verifies_by_convention(const json::Value& document) {
  return fingerprint_signed::verify(document, fingerprint_signed::SignedKind::PolicyDocument, charter_keys().verifier)
      .has_value();
}

void check_document(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return;
  auto signed_document =
      fingerprint_signed::sign_with_kind(*document, fingerprint_signed::SignedKind::PolicyDocument, charter_keys().signer);
  fuzz::require(signed_document.has_value() ==
                    (document->is_object() && cpd::canonical(with_signing_members(*document)).has_value()),
                "a document signs exactly when it is an object with a canonical form once signing sets its members");
  if (!signed_document) return;
  fuzz::require(
      canonical_text(with_signing_members(*signed_document)) == canonical_text(with_signing_members(*document)),
      "signing changes only the signer, the content hash and the signature");

  fuzz::require(verifies_under_manifest(*signed_document), "a document the key signs verifies under the manifest");
  fuzz::require(verifies_by_convention(*signed_document), "a document the key signs verifies by the convention");
  auto read_back = json::parse(canonical_text(*signed_document));
  fuzz::require(read_back.has_value() && verifies_under_manifest(*read_back) && verifies_by_convention(*read_back),
                "a signed document written and read back still verifies");

  const json::Value changed = tampered(*signed_document);
  auto under_manifest = policy_document::verify_signed_policy(changed, charter_keys().manifest);
  fuzz::require(!under_manifest && std::holds_alternative<policy_document::SignatureFailed>(
                                       under_manifest.error().variant()),
                "a change to what the signature covers fails the signature under the manifest");
  fuzz::require(!verifies_by_convention(changed), "a change to what the signature covers fails the convention");
  fuzz::require(!policy_document::verify_content_hash(changed).has_value(),
                "a change to the signed document fails its content hash");
}

}  // namespace

VARNEL_FUZZ_ENTRY(charter_policy) {
  const auto [plan, document] = fuzz::split_inputs<2>(fuzz::text_of(data, size));
  check_plan(*plan);
  if (document) check_document(*document);
  return 0;
}
