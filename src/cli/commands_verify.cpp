// verify and verify-chain. The lifecycle road (`verify --kind`) checks a lifecycle record under the
// fingerprint-signed convention with the key given; the keyed and report roads and verify-chain need
// artifact verification and the verification report, which this build does not have yet.

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/json/reader.h"
#include "verify/fingerprint_signed.h"

namespace varnel::cli {
namespace {

// The verdict names a fingerprint-signed check can give.
constexpr std::string_view kVerifiedLocalOnly = "verified_local_only";
constexpr std::string_view kInvalidSignature = "invalid_signature";
constexpr std::string_view kInvalidSchema = "invalid_schema";
constexpr std::string_view kInvalidHash = "invalid_hash";

std::string_view verdict_of(const std::expected<void, fingerprint_signed::FingerprintSignedError>& result) {
  if (result) return kVerifiedLocalOnly;
  using Kind = fingerprint_signed::FingerprintSignedError::Kind;
  switch (result.error().kind()) {
    case Kind::SignerMismatch:
    case Kind::SignatureInvalid:
      return kInvalidSignature;
    case Kind::Malformed:
      return kInvalidSchema;
    case Kind::ContentHashMismatch:
      return kInvalidHash;
  }
  return kInvalidSchema;
}

// The result line, then, for a failing verdict, the failure "verification failed" (status 1).
Outcome finish(std::string_view artifact_kind, std::string_view verdict) {
  const bool ok = verdict == kVerifiedLocalOnly;
  json::Value line = json::Value::object();
  line.set("artifact_kind", json::Value::string(std::string(artifact_kind)));
  line.set("ok", json::Value::boolean(ok));
  line.set("verify_state", json::Value::string(std::string(verdict)));
  Outcome printed = print_json_line(line);
  if (!printed || ok) return printed;
  return std::unexpected(
      Error("verification failed: " + std::string(verdict) + " (" + std::string(artifact_kind) + ")"));
}

Outcome lifecycle_road(const cmd::Verify& c, LifecycleKind kind, const std::string& bytes) {
  const std::string_view kind_name = kind == LifecycleKind::LifecycleStage ? "lifecycle_stage" : "lifecycle_witness";
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(Error::wrap_text("parsing JSON", value.error().to_string()));
  if (!c.key) return std::unexpected(Error("verify --kind " + std::string(kind_name) + " requires --key"));
  auto key = load_signing_key(*c.key);
  if (!key) return std::unexpected(std::move(key.error()));
  auto verifying = crypto::VerifyingKey::from_bytes(crypto::as_chars(key->public_key()));
  if (!verifying) return std::unexpected(Error::from(verifying.error()));
  const auto signed_kind = kind == LifecycleKind::LifecycleStage ? fingerprint_signed::SignedKind::LifecycleStage
                                                                 : fingerprint_signed::SignedKind::LifecycleWitness;
  return finish(kind_name, verdict_of(fingerprint_signed::verify(*value, signed_kind, *verifying)));
}

}  // namespace

Outcome run(const cmd::Verify& c) {
  if (!c.kind) return std::unexpected(not_available("verify without --kind"));
  auto bytes = read_verification_input(c.input);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return lifecycle_road(c, *c.kind, *bytes);
}

Outcome run(const cmd::VerifyChain&) { return std::unexpected(not_available("verify-chain")); }

}  // namespace varnel::cli
