// sign, key-fingerprint and sign-bytes: signing with an Ed25519 seed kept in a file, so that callers in
// other languages need no signing code of their own.

#include <algorithm>
#include <array>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/base64.h"
#include "verify/fingerprint_signed.h"

namespace varnel::cli {
namespace {

constexpr std::string_view kGenericNeedsObject = "generic signing requires a JSON object";

// Members of the legacy attestation record, and those of them it requires.
constexpr std::array<std::string_view, 31> kAttestationMembers = {"schema_version",
                                                                  "id",
                                                                  "operation_id",
                                                                  "operation_sequence",
                                                                  "service_id",
                                                                  "operation_type",
                                                                  "timestamp_ns",
                                                                  "evidence_hash",
                                                                  "cpr_hash",
                                                                  "supersedes",
                                                                  "control_plane_results",
                                                                  "evidence",
                                                                  "review",
                                                                  "sampling_decision",
                                                                  "tags",
                                                                  "network_attestation",
                                                                  "epoch_id",
                                                                  "logical_operation_key",
                                                                  "charter_hash",
                                                                  "epoch",
                                                                  "canary_cohort",
                                                                  "enclave_id",
                                                                  "verdict",
                                                                  "clock_source",
                                                                  "snapshot_hash",
                                                                  "judge_snapshot_hash",
                                                                  "revision_id",
                                                                  "config_revision_sha256",
                                                                  "activation_bundle_sha256",
                                                                  "public_key",
                                                                  "signature"};
constexpr std::array<std::string_view, 12> kAttestationRequired = {
    "schema_version",    "id",           "operation_id",  "operation_sequence", "service_id",
    "operation_type",    "timestamp_ns", "evidence_hash", "cpr_hash",           "control_plane_results",
    "sampling_decision", "public_key"};
// The positional form must reach `public_key`, position 29.
constexpr std::size_t kAttestationMinElements = 30;

// Whether a value could read as a legacy attestation. Until the attestation record is built, a value
// that might be one is refused rather than wrapped in the generic envelope, which would be the wrong
// signature for it; a value that cannot be one (a required member missing, an unknown member, too
// short an array) goes on to the generic envelope exactly as it will then.
bool may_read_as_attestation(const json::Value& value) {
  if (value.is_array()) return value.as_array().size() >= kAttestationMinElements;
  if (!value.is_object()) return false;
  for (const json::Member& m : value.as_object())
    if (std::find(kAttestationMembers.begin(), kAttestationMembers.end(), m.name) == kAttestationMembers.end())
      return false;
  return std::all_of(kAttestationRequired.begin(), kAttestationRequired.end(),
                     [&](std::string_view name) { return value.find(name) != nullptr; });
}

// A legacy attestation is signed as one; any other JSON object gets the generic Ed25519 envelope: the
// signature over the canonical JSON of the object without its signature and key members.
std::expected<json::Value, Error> sign_value(json::Value value, const crypto::SigningKey& key) {
  if (may_read_as_attestation(value)) return std::unexpected(not_available("signing a legacy attestation"));
  if (!value.is_object()) return std::unexpected(Error(std::string(kGenericNeedsObject)));
  value.erase("signature");
  value.erase("signing_public_key");
  value.erase("public_key");
  auto preimage = crypto::canonical_json(value);
  if (!preimage) return std::unexpected(Error::from(preimage.error()));
  const crypto::Signature signature = key.sign(*preimage);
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

  if (c.kind || fingerprint_signed::detect_for_signing(*value)) {
    auto signed_doc = c.kind ? fingerprint_signed::sign_with_kind(*value, signed_kind_of(*c.kind), *key)
                             : fingerprint_signed::sign(*value, *key);
    if (!signed_doc)
      return std::unexpected(Error("fingerprint-signed signing failed: " + signed_doc.error().to_string()));
    return print_json_line(*signed_doc);
  }
  auto signed_value = sign_value(std::move(*value), *key);
  if (!signed_value) return std::unexpected(std::move(signed_value.error()));
  return print_json_line(*signed_value);
}

Outcome run(const cmd::KeyFingerprint& c) {
  auto key = load_signing_key(c.key);
  if (!key) return std::unexpected(std::move(key.error()));
  print_text_line(fingerprint_signed::key_fingerprint(*key));
  return {};
}

Outcome run(const cmd::SignBytes& c) {
  auto text = read_text(c.input);
  if (!text) return std::unexpected(std::move(text.error()));
  auto key = load_signing_key(c.key);
  if (!key) return std::unexpected(std::move(key.error()));
  print_text_line(base64::encode(crypto::as_chars(key->sign(*text))));
  return {};
}

}  // namespace varnel::cli
