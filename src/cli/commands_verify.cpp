// verify and verify-chain. The lifecycle road (`verify --kind`) checks a lifecycle record under the
// fingerprint-signed convention with the key given; the keyed and report roads and verify-chain need
// artifact verification and the verification report, which this build does not have yet.

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/json/reader.h"
#include "verify/fingerprint_signed.h"
#include "verify/verify_state.h"

namespace varnel::cli {
namespace {

using verify_state::VerifyState;

VerifyState verdict_of(const std::expected<void, fingerprint_signed::FingerprintSignedError>& result) {
  if (result) return VerifyState::VerifiedLocalOnly;
  using Kind = fingerprint_signed::FingerprintSignedError::Kind;
  switch (result.error().kind()) {
    case Kind::SignerMismatch:
    case Kind::SignatureInvalid:
      return VerifyState::InvalidSignature;
    case Kind::Malformed:
      return VerifyState::InvalidSchema;
    case Kind::ContentHashMismatch:
      return VerifyState::InvalidHash;
  }
  return VerifyState::InvalidSchema;
}

// The result line, then, for a failing verdict, the failure "verification failed" (status 1).
Outcome finish(std::string_view artifact_kind, VerifyState state) {
  const bool ok = verify_state::is_success(state);
  const std::string_view verdict = verify_state::name(state);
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
