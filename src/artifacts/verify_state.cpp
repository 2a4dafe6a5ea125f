/*
 * Decides what kind of signed artifact a JSON value is and how far it can be trusted. Version
 * "3.0.0" objects are routed by their members; other values are offered to the typed readers in a
 * fixed order, then matched by telltale members, and last tried as a generic signed envelope. The
 * first format that fits settles the kind, even if its check then fails. Typed checks first verify
 * the artifact by itself and then, if anchors are given, look up its keys. Lower layers report
 * failures as text, which one ordered word table turns into verdicts, so changing an error message
 * can change a verdict.
 */
#include "artifacts/verify_state.h"

#include <array>
#include <optional>
#include <span>

#include "artifacts/receipt_record.h"
#include "attestation/attestation_v2.h"
#include "attestation/attestation_v3.h"
#include "attestation/receipt_mint_result_v2.h"
#include "attestation/sarvek_receipt_v2.h"
#include "attestation/v1/derived_event_envelope.h"
#include "attestation/v1/observation_envelope.h"
#include "attestation/v1/receipt.h"
#include "core/crypto.h"
#include "core/message.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/value.h"
#include "schemas/runtime/shape.h"
#include "trust/trust_anchor.h"

namespace varnel::verify_state {
namespace {

using trust_anchor::AnchorResolution;
using trust_anchor::AnchorRole;
using trust_anchor::TrustAnchorSet;

// Keys that sign attestations and envelopes count under these roles, in this order, whatever the
// anchor's independence.
constexpr std::array<AnchorRole, 2> kSignerRoles = {AnchorRole::Tovrin, AnchorRole::Sidecar};
// Sharing the list with the mint result check keeps both, and the bare receipt check in
// receipt_record, agreed on which roles make a witness.
constexpr auto& kWitnessRoles = receipt_mint_result_v2::kWitnessRoles;

// Independence is ignored here; callers that care about it compare the code with
// AnchoredIndependent themselves.
bool resolved(const trust_anchor::Resolution& r) {
  return r.code == AnchorResolution::Anchored || r.code == AnchorResolution::AnchoredIndependent;
}

// Signing keys: resolved under a signer role (independent or not), or not trusted.
VerifyState judged_signer(std::string_view public_key, const TrustAnchorSet* anchors) {
  if (anchors == nullptr) return VerifyState::VerifiedLocalOnly;
  // A signer's key never earns more than VerifiedLocalOnly, since VerifiedWitnessed is kept for
  // receipts.
  return resolved(anchors->resolve(public_key, kSignerRoles)) ? VerifyState::VerifiedLocalOnly
                                                              : VerifyState::InvalidTrustAnchor;
}

// The order of the words is the contract: structural words first, "incomplete" before the hash words,
// the two hash mismatches before "unsigned" and "signature", "signature" and public key before the
// generic hash words.
struct Test {
  // Words must be written in lower case, because classify_err lowers the message before searching
  // and an upper-case letter here would never match.
  std::string_view word;
  std::string_view also;  // a second word that must occur too; empty: none
  VerifyState verdict;
};
// The first matching row wins. "Invalid public key hash" meets "public key" before "hash" and
// gives InvalidSignature; "missing witnessed hash" reaches "hash" and gives InvalidHash. Matches
// are plain substrings, so a short word added near the top can take messages from the rows below
// it.
constexpr Test kTests[] = {
    {"key_id", {}, VerifyState::InvalidSchema},
    {"unsupported", "schema_version", VerifyState::InvalidSchema},
    {"schema", {}, VerifyState::InvalidSchema},
    {"version", {}, VerifyState::InvalidSchema},
    {"parse", {}, VerifyState::InvalidSchema},
    {"unknown field", {}, VerifyState::InvalidSchema},
    {"unknown variant", {}, VerifyState::InvalidSchema},
    {"missing field", {}, VerifyState::InvalidSchema},
    {"incomplete", {}, VerifyState::IncompleteProof},
    {"cpr_hash", {}, VerifyState::InvalidHash},
    {"attestation_hash mismatch", {}, VerifyState::InvalidHash},
    {"unsigned", {}, VerifyState::IncompleteProof},
    {"signature", {}, VerifyState::InvalidSignature},
    {"public key", {}, VerifyState::InvalidSignature},
    {"public_key", {}, VerifyState::InvalidSignature},
    {"hash", {}, VerifyState::InvalidHash},
    {"root", {}, VerifyState::InvalidHash},
    {"commitment", {}, VerifyState::InvalidHash},
    {"inclusion", {}, VerifyState::InvalidHash},
    {"consistency", {}, VerifyState::InvalidHash},
};

VerifyState classify(const Error& e) { return classify_err(e.message()); }

// The record the value reads as, when its outline fits; the reader's refusal only means "not this format".
template <class T>
std::optional<T> read_as(const json::Value& value) {
  // The outline check comes first, so a value that clearly has another format never reaches the
  // full reader.
  if (!schemas::may_read_as<T>(value)) return std::nullopt;
  schemas::Read<T> read = T::read_from_value(value);
  // The reader's message is lost here. If no other reader accepts the value, by_shape may still
  // name the format it claimed.
  if (!read) return std::nullopt;
  return std::move(*read);
}

// The dot matters: "2.1.0" counts, while "2" and "20.1" do not.
bool has_v2_version(const json::Value& object) {
  const json::Value* version = object.find("schema_version");
  return version != nullptr && version->is_string() && version->as_string().size() >= 2 &&
         version->as_string().starts_with("2.");
}

// A v1 envelope: its record's verdict, then the envelope's own wire signature over the value as given.
template <class Envelope, VerifyState (*State)(const Envelope&, const TrustAnchorSet*)>
VerifyState envelope_verdict(const Envelope& envelope, const json::Value& value, std::string_view domain,
                             const TrustAnchorSet* anchors) {
  // The record is checked first, so an untrusted key is reported as InvalidTrustAnchor before the
  // wire signature is looked at.
  const VerifyState state = State(envelope, anchors);
  if (!is_success(state)) return state;
  // The wire signature is checked over the JSON as received, not over the record read from it. The
  // domain differs for each envelope type and must match the type being read.
  if (auto ok = v1::verify_wire_signature(value, domain); !ok) return classify(ok.error());
  // Both state functions used here succeed only as VerifiedLocalOnly, so returning it loses
  // nothing.
  return VerifyState::VerifiedLocalOnly;
}

// Members that mark a format the value claims but did not read as.
std::optional<ArtifactVerdict> by_shape(const json::Value& value) {
  // This runs after every typed reader has declined, so a format named here is one the value
  // claims but does not satisfy.
  if (!value.is_object()) return std::nullopt;
  const json::Value* type = value.find("artifact_type");
  if (is_text(type, v1::kArtifactTypeL0Envelope))
    return ArtifactVerdict{ArtifactKind::L0EnvelopeV1, VerifyState::InvalidSchema};
  if (is_text(type, v1::kArtifactTypeL2Envelope))
    return ArtifactVerdict{ArtifactKind::L2EnvelopeV1, VerifyState::InvalidSchema};
  if (is_text(type, v1::kArtifactTypeReceipt))
    return ArtifactVerdict{ArtifactKind::ReceiptV1, VerifyState::InvalidSchema};
  if (has_v2_version(value)) {
    // `attestation` is tested before `cpr_hash`, so a "2.0.0" object with both members is reported
    // as a receipt.
    if (value.find("attestation") != nullptr)
      return ArtifactVerdict{ArtifactKind::SarvekReceiptV2, VerifyState::InvalidSchema};
    if (value.find("cpr_hash") != nullptr)
      return ArtifactVerdict{ArtifactKind::AttestationV2, VerifyState::InvalidSchema};
  }
  // Policy documents and declarations are recognized but not verified here, hence IncompleteProof
  // instead of InvalidSchema. As verify_artifact returns this answer at once, they are not tried
  // as generic envelopes even when signed.
  if (value.find("content_hash") != nullptr && value.find("rules") != nullptr)
    return ArtifactVerdict{ArtifactKind::PolicyDocument, VerifyState::IncompleteProof};
  if (value.find("declaration_id") != nullptr)
    return ArtifactVerdict{ArtifactKind::IntentDeclaration, VerifyState::IncompleteProof};
  return std::nullopt;
}

}  // namespace

// Lowers the message and returns the verdict of the first row whose words all occur in it. An
// empty message matches no row and gives Unknown.
VerifyState classify_err(std::string_view message) {
  std::string lowered(message);
  for (char& c : lowered) {
    // Only ASCII letters are changed, so the result does not depend on the locale and other bytes
    // pass through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto contains = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
  for (const Test& t : kTests) {
    // Both words must occur when a second is set: "unsupported signed artifact" has the first word
    // of its row but not "schema_version", and falls through to Unknown.
    if (contains(t.word) && (t.also.empty() || contains(t.also))) return t.verdict;
  }
  return VerifyState::Unknown;
}

VerifyState verify_attestation_state(const attestation_v2::Attestation& attestation, const TrustAnchorSet* anchors) {
  // The attestation's own check comes first; a bad signature is therefore reported as such even
  // when the key is also unanchored.
  if (auto ok = attestation.verify(); !ok) return classify(ok.error());
  return judged_signer(attestation.public_key, anchors);
}

VerifyState verify_l0_envelope_v1_state(const v1::ObservationEnvelopeV1& envelope, const TrustAnchorSet* anchors) {
  if (auto ok = envelope.verify(); !ok) return classify(ok.error());
  return judged_signer(envelope.public_key, anchors);
}

VerifyState verify_l2_envelope_v1_state(const v1::DerivedEventEnvelopeV1& envelope, const TrustAnchorSet* anchors) {
  if (auto ok = envelope.verify(); !ok) return classify(ok.error());
  return judged_signer(envelope.public_key, anchors);
}

// VerifiedWitnessed needs three things together: anchors that resolve the key under a witness
// role, a current tree head in the receipt, and an independent anchor. If only the head or the
// independence is missing, the receipt keeps VerifiedLocalOnly; an unresolved key is
// InvalidTrustAnchor.
VerifyState verify_receipt_v1_state(const v1::ReceiptV1& receipt, const TrustAnchorSet* anchors) {
  if (auto ok = receipt.verify(); !ok) return classify(ok.error());
  if (anchors == nullptr) return VerifyState::VerifiedLocalOnly;
  const trust_anchor::Resolution witness = anchors->resolve(receipt.public_key, kWitnessRoles);
  if (!resolved(witness)) return VerifyState::InvalidTrustAnchor;
  if (!receipt.transparency_proofs || !receipt.transparency_proofs->sth_curr) return VerifyState::VerifiedLocalOnly;
  return witness.code == AnchorResolution::AnchoredIndependent ? VerifyState::VerifiedWitnessed
                                                               : VerifyState::VerifiedLocalOnly;
}

VerifyState verify_receipt_state(const sarvek_receipt_v2::SarvekReceipt& receipt, const TrustAnchorSet* anchors) {
  // The receipt is checked with the key it carries, which shows only that it agrees with itself.
  // Whether that key belongs to a known witness is decided by the anchors below.
  if (auto ok = receipt.verify_with_witness_key(receipt.public_key); !ok) return classify(ok.error());
  if (anchors == nullptr) return VerifyState::VerifiedLocalOnly;
  const trust_anchor::Resolution witness = anchors->resolve(receipt.public_key, kWitnessRoles);
  // An empty signer key is refused before any lookup, since no anchor could vouch for the
  // attestation's signer.
  if (receipt.attestation.public_key.empty()) return VerifyState::InvalidTrustAnchor;
  const trust_anchor::Resolution signer = anchors->resolve(receipt.attestation.public_key, kSignerRoles);
  // Two keys are judged under different roles, the witness's and that of the embedded
  // attestation's signer. An anchored witness does not make up for an unanchored signer.
  if (!resolved(witness) || !resolved(signer)) return VerifyState::InvalidTrustAnchor;
  if (!receipt.transparency_proofs.sth_curr) return VerifyState::VerifiedLocalOnly;
  return witness.code == AnchorResolution::AnchoredIndependent ? VerifyState::VerifiedWitnessed
                                                               : VerifyState::VerifiedLocalOnly;
}

// Checks an Ed25519 signature over the canonical JSON of the envelope without its signature and
// key members. The key comes from the envelope itself, so success shows that the content matches
// that key, not who holds it.
std::expected<void, std::string> verify_generic_envelope(const json::Value& envelope) {
  if (!envelope.is_object()) return std::unexpected(std::string(kRequiresObject));
  const json::Value* signature = envelope.find("signature");
  if (signature == nullptr || !signature->is_string()) return std::unexpected(std::string(kMissingSignature));
  // A `signing_public_key` of the wrong type is not replaced by `public_key`.
  const json::Value* key = envelope.find("signing_public_key");
  if (key == nullptr) key = envelope.find("public_key");
  if (key == nullptr || !key->is_string()) return std::unexpected(std::string(kMissingPublicKey));

  json::Value body = json::Value::object();
  body.as_object().reserve(envelope.as_object().size());
  for (const json::Member& m : envelope.as_object()) {
    // Both key names are left out, whichever one supplied the key. For
    // {"a":1,"public_key":"K","signature":"S"} the signed bytes are the canonical form of {"a":1};
    // any other extra member is covered by the signature.
    if (m.name != "signature" && m.name != "signing_public_key" && m.name != "public_key")
      body.as_object().push_back(m);
  }
  const auto preimage = crypto::canonical_json(body);
  if (!preimage) return std::unexpected(message::fill(kCanonicalize, preimage.error().to_string()));
  const auto signature_bytes = base64::decode(signature->as_string());
  // Each step wraps the lower error in its own message, and verify_artifact classifies the
  // combined text, so the wording of these templates affects the verdict.
  if (!signature_bytes) return std::unexpected(message::fill(kDecodingSignature, signature_bytes.error().to_string()));
  const auto key_bytes = base64::decode(key->as_string());
  if (!key_bytes) return std::unexpected(message::fill(kDecodingPublicKey, key_bytes.error().to_string()));
  const auto verifying = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!verifying) return std::unexpected(message::fill(kPublicKey, verifying.error().to_string()));
  if (auto ok = crypto::ed25519_verify(*verifying, *preimage, *signature_bytes); !ok)
    return std::unexpected(message::fill(kSignatureInvalid, ok.error().to_string()));
  return {};
}

ArtifactVerdict verify_artifact(const json::Value& value, const TrustAnchorSet* anchors) {
  const bool v3 = value.is_object() && is_text(value.find("schema_version"), "3.0.0");
  // Records and v3 attestations share the version "3.0.0", and only the `attestation` member tells
  // them apart, so this test must precede the plain v3 branch. The anchors are not passed on: a
  // record is judged without them.
  if (v3 && value.find("attestation") != nullptr) return receipt_record::verify_record_artifact(value);
  if (v3) {
    auto record = attestation_v3::verify(value);
    // A "3.0.0" object that fails stays a v3 attestation; it does not fall through to the older
    // readers or the generic envelope.
    if (!record) return {ArtifactKind::AttestationV3, classify(record.error())};
    return {ArtifactKind::AttestationV3, judged_signer((*record)->public_key, anchors)};
  }
  // Each reader is given its own copy, and only when the value's outline fits it.
  if (auto envelope = read_as<v1::ObservationEnvelopeV1>(value)) {
    // The original value is passed beside the record because the wire signature covers the JSON as
    // given.
    return {ArtifactKind::L0EnvelopeV1, envelope_verdict<v1::ObservationEnvelopeV1, verify_l0_envelope_v1_state>(
                                            *envelope, value, v1::kDomainL0Envelope, anchors)};
  }
  if (auto envelope = read_as<v1::DerivedEventEnvelopeV1>(value)) {
    return {ArtifactKind::L2EnvelopeV1, envelope_verdict<v1::DerivedEventEnvelopeV1, verify_l2_envelope_v1_state>(
                                            *envelope, value, v1::kDomainL2Envelope, anchors)};
  }
  if (auto receipt = read_as<v1::ReceiptV1>(value)) {
    return {ArtifactKind::ReceiptV1, verify_receipt_v1_state(*receipt, anchors)};
  }
  if (auto receipt = read_as<sarvek_receipt_v2::SarvekReceipt>(value)) {
    return {ArtifactKind::SarvekReceiptV2, verify_receipt_state(*receipt, anchors)};
  }
  if (auto attestation = read_as<attestation_v2::Attestation>(value)) {
    return {ArtifactKind::AttestationV2, verify_attestation_state(*attestation, anchors)};
  }
  // This must come before the generic check, or a malformed envelope or receipt with a valid
  // signature over its members could be accepted as a generic envelope.
  if (auto shaped = by_shape(value)) return *shaped;
  // A value that fails the last attempt has no known format, so its kind is Unknown and only the
  // verdict carries the reason.
  if (auto ok = verify_generic_envelope(value); !ok) return {ArtifactKind::Unknown, classify_err(ok.error())};
  return {ArtifactKind::GenericEnvelope, VerifyState::VerifiedLocalOnly};
}

}  // namespace varnel::verify_state
