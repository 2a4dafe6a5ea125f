// sign, key-fingerprint and sign-bytes: signing with an Ed25519 seed kept in a file, so that callers in
// other languages need no signing code of their own.

#include "artifacts/fingerprint_signed.h"
#include "attestation/attestation_v2.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/base64.h"

namespace varnel::cli {
namespace {

constexpr std::string_view kGenericNeedsObject = "generic signing requires a JSON object";

// A legacy attestation is signed as one; any other JSON object gets the generic Ed25519 envelope: the
// signature over the canonical JSON of the object without its signature and key members.
std::expected<json::Value, Error> sign_value(json::Value value, const crypto::SigningKey& key) {
  // Reading the value as an attestation is the test itself: a failed read is no error here, it
  // only sends the value on to the generic envelope below.
  if (auto record = attestation_v2::Attestation::read_from_value(value)) {
    // Signing changes the record in place, so the output is the record written back out, not the
    // caller's JSON with a signature added.
    if (auto ok = record->sign_at_schema_version(key, attestation_v2::kSigningSchemaVersion); !ok)
      return std::unexpected(Error("signing attestation: " + ok.error().message()));
    auto written = attestation_v2::Attestation::to_value(*record);
    if (!written)
      return std::unexpected(Error::wrap_text("serializing signed attestation", std::move(written.error())));
    return std::move(*written);
  }
  if (!value.is_object()) return std::unexpected(Error(std::string(kGenericNeedsObject)));
  // Old signature and key members must go before the preimage is built, so an already signed
  // object can be signed again. A "public_key" member is dropped for good, as the key returns only
  // as "signing_public_key".
  value.erase("signature");
  value.erase("signing_public_key");
  value.erase("public_key");
  auto preimage = crypto::canonical_json(value);
  if (!preimage) return std::unexpected(Error::from(preimage.error()));
  const crypto::Signature signature = key.sign(*preimage);
  // Both members are set after the preimage is taken, so the signature covers neither.
  value.set("signature", json::Value::string(base64::encode(crypto::as_chars(signature))));
  value.set("signing_public_key", json::Value::string(base64::encode(crypto::as_chars(key.public_key()))));
  return value;
}

fingerprint_signed::SignedKind signed_kind_of(LifecycleKind kind) {
  return kind == LifecycleKind::LifecycleStage ? fingerprint_signed::SignedKind::LifecycleStage
                                               : fingerprint_signed::SignedKind::LifecycleWitness;
}

}  // namespace

Outcome run(const cmd::Sign& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  auto key = load_signing_key(c.key);
  if (!key) return std::unexpected(std::move(key.error()));

  // An explicit kind skips detection and is signed as that kind. Without one, a detected
  // fingerprint-signed document must be caught here, before sign_value would give it a generic
  // envelope.
  if (c.kind || fingerprint_signed::detect_for_signing(*value)) {
    auto signed_doc = c.kind ? fingerprint_signed::sign_with_kind(*value, signed_kind_of(*c.kind), *key)
                             : fingerprint_signed::sign(*value, *key);
    if (!signed_doc)
      return std::unexpected(Error("fingerprint-signed signing failed: " + signed_doc.error().to_string()));
    return print_json_line(*signed_doc);
  }
  // The value can be moved from because the branch above, which also reads it, has already
  // returned.
  auto signed_value = sign_value(std::move(*value), *key);
  if (!signed_value) return std::unexpected(std::move(signed_value.error()));
  return print_json_line(*signed_value);
}

Outcome run(const cmd::KeyFingerprint& c) {
  auto key = load_signing_key(c.key);
  if (!key) return std::unexpected(std::move(key.error()));
  print_text_line(fingerprint_signed::key_fingerprint(*key));
  return ExitStatus::Success;
}

// Signs the text exactly as read_text returns it, with no JSON parsing or canonical form, and
// prints only the base64 signature.
Outcome run(const cmd::SignBytes& c) {
  auto text = read_text(c.input);
  if (!text) return std::unexpected(std::move(text.error()));
  auto key = load_signing_key(c.key);
  if (!key) return std::unexpected(std::move(key.error()));
  print_text_line(base64::encode(crypto::as_chars(key->sign(*text))));
  return ExitStatus::Success;
}

}  // namespace varnel::cli
