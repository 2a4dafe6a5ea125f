// verify and verify-chain. The lifecycle road (`verify --kind`) checks a lifecycle record under the
// fingerprint-signed convention with the key given; the keyed road (`verify --key` on a generic
// envelope, intent declaration or policy document) verifies the artifact, the two fingerprint-signed
// kinds with the key given; the report road (everything else, the default) prints the whole
// verification report of a v3 artifact, and its outcome decides the status; verify-chain verifies without
// trust anchors and checks the root.

#include "artifacts/fingerprint_signed.h"
#include "artifacts/verify_state.h"
#include "cli/artifact_root.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/manifest_input.h"
#include "cli/output.h"
#include "platform/json/reader.h"
#include "report/verify_report.h"
#include "trust/trust_anchor.h"

namespace varnel::cli {
namespace {

using verify_state::ArtifactKind;
using verify_state::ArtifactVerdict;
using verify_state::VerifyState;

VerifyState verdict_of(const std::expected<void, fingerprint_signed::FingerprintSignedError>& result) {
  if (result) return VerifyState::VerifiedLocalOnly;
  using Kind = fingerprint_signed::FingerprintSignedError::Kind;
  switch (result.error().kind()) {
    case Kind::SignerMismatch:
    case Kind::SignatureInvalid: return VerifyState::InvalidSignature;
    case Kind::Malformed: return VerifyState::InvalidSchema;
    case Kind::ContentHashMismatch: return VerifyState::InvalidHash;
  }
  return VerifyState::InvalidSchema;
}

Error verification_failed(std::string_view artifact_kind, VerifyState state) {
  return Error("verification failed: " + std::string(verify_state::name(state)) + " (" + std::string(artifact_kind) +
               ")");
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
  return std::unexpected(verification_failed(artifact_kind, state));
}

std::expected<crypto::VerifyingKey, Error> verifying_key_from_seed(const Path& path) {
  auto key = load_signing_key(path);
  if (!key) return std::unexpected(std::move(key.error()));
  auto verifying = crypto::VerifyingKey::from_bytes(crypto::as_chars(key->public_key()));
  if (!verifying) return std::unexpected(Error::from(verifying.error()));
  return std::move(*verifying);
}

bool takes_keyed_road(ArtifactKind kind) {
  return kind == ArtifactKind::GenericEnvelope || kind == ArtifactKind::IntentDeclaration ||
         kind == ArtifactKind::PolicyDocument;
}

Outcome lifecycle_road(const cmd::Verify& c, LifecycleKind kind, const std::string& bytes) {
  const std::string_view kind_name = kind == LifecycleKind::LifecycleStage ? "lifecycle_stage" : "lifecycle_witness";
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(Error::wrap_text("parsing JSON", value.error().to_string()));
  if (!c.key) return std::unexpected(Error("verify --kind " + std::string(kind_name) + " requires --key"));
  auto verifying = verifying_key_from_seed(*c.key);
  if (!verifying) return std::unexpected(std::move(verifying.error()));
  const auto signed_kind = kind == LifecycleKind::LifecycleStage ? fingerprint_signed::SignedKind::LifecycleStage
                                                                 : fingerprint_signed::SignedKind::LifecycleWitness;
  return finish(kind_name, verdict_of(fingerprint_signed::verify(*value, signed_kind, *verifying)));
}

// `unanchored` is the artifact's verdict without trust anchors, which chose this road. The kinds of
// this road never consult the anchors (a generic envelope carries its own key, the fingerprint-signed
// kinds are recognised by shape), so the verdict with the anchors is the same one: the manifest is
// still loaded and checked, and its failure ends the run.
Outcome keyed_road(const cmd::Verify& c, const json::Value& artifact, ArtifactVerdict unanchored) {
  auto anchors = load_pinned_anchor_set(c.trust_anchors, c.anchor_sha256);
  if (!anchors) return std::unexpected(std::move(anchors.error()));
  auto [kind, state] = unanchored;
  if (kind == ArtifactKind::IntentDeclaration || kind == ArtifactKind::PolicyDocument) {
    auto verifying = verifying_key_from_seed(*c.key);
    if (!verifying) return std::unexpected(std::move(verifying.error()));
    const auto signed_kind = kind == ArtifactKind::IntentDeclaration ? fingerprint_signed::SignedKind::IntentDeclaration
                                                                     : fingerprint_signed::SignedKind::PolicyDocument;
    state = verdict_of(fingerprint_signed::verify(artifact, signed_kind, *verifying));
  }
  if (verify_state::is_success(state)) {
    if (auto ok = enforce_root(artifact, c.root); !ok) return std::unexpected(std::move(ok.error()));
  }
  return finish(verify_state::name(kind), state);
}

// The report road: the artifact's bytes and the context (file, manifest bytes, pin as given, registry
// bytes) make one verification report, printed whole; the outcome decides the status.
Outcome report_road(const cmd::Verify& c, const std::string& bytes) {
  using receipt_record::report::OwnedVerificationContext;
  OwnedVerificationContext owned;
  if (c.context) {
    auto text = read_verification_input(c.context);
    if (!text) return std::unexpected(std::move(text.error()));
    auto read = OwnedVerificationContext::from_json(*text);
    if (!read) return std::unexpected(Error(std::move(read.error())));
    owned = std::move(*read);
  }
  std::optional<std::string> manifest;
  if (c.trust_anchors) {
    auto read = read_verification_input(c.trust_anchors);
    if (!read) return std::unexpected(std::move(read.error()));
    manifest = std::move(*read);
  }
  std::optional<std::string> registry;
  if (c.key_registry) {
    auto read = read_verification_input(c.key_registry);
    if (!read) return std::unexpected(std::move(read.error()));
    registry = std::move(*read);
  }
  auto context = owned.as_context();
  if (!context) return std::unexpected(Error(std::move(context.error())));
  if (manifest) context->trust_anchor_manifest = *manifest;
  if (c.anchor_sha256) context->manifest_pin = *c.anchor_sha256;
  if (registry) context->key_registry = *registry;

  const schemas::VerificationReportV1 report = receipt_record::report::verify_report(bytes, *context);
  auto form = schemas::VerificationReportV1::to_value(report);
  if (!form) return std::unexpected(Error(std::move(form.error())));
  const json::Value* outcome = form->find("outcome");
  auto word_of = [](const json::Value* v) { return v != nullptr && v->is_string() ? v->as_string() : std::string(); };
  const std::string outcome_word = word_of(outcome);
  const bool ok = outcome_word == "verified";
  if (ok) {
    auto value = json::parse(bytes);
    if (!value) return std::unexpected(Error(value.error().to_string()));
    if (auto rooted = enforce_root(*value, c.root); !rooted) return std::unexpected(std::move(rooted.error()));
  }
  const json::Value* kind = form->find("artifact_kind");
  const json::Value* state = form->find("verify_state");
  auto name_of = [](const json::Value* v) {
    return v != nullptr && v->is_string() ? v->as_string() : std::string("unknown");
  };
  const Error failed("verification failed: " + name_of(state) + " (" + name_of(kind) + ")");
  json::Value line = json::Value::object({{"artifact_kind", kind != nullptr ? *kind : json::Value()},
                                          {"ok", json::Value::boolean(ok)},
                                          {"report", std::move(*form)},
                                          {"verify_state", state != nullptr ? *state : json::Value()}});
  Outcome printed = print_json_line(line);
  if (!printed || ok) return printed;
  if (outcome_word == "incomplete") return std::unexpected(Failure::incomplete(failed));
  return std::unexpected(failed);
}

}  // namespace

Outcome run(const cmd::Verify& c) {
  auto bytes = read_verification_input(c.input);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (c.kind) return lifecycle_road(c, *c.kind, *bytes);
  if (c.key) {
    if (auto value = json::parse(*bytes)) {
      const ArtifactVerdict unanchored = verify_state::verify_artifact(*value, nullptr);
      if (takes_keyed_road(unanchored.first)) return keyed_road(c, *value, unanchored);
    }
  }
  return report_road(c, *bytes);
}

Outcome run(const cmd::VerifyChain& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  const auto [kind, state] = verify_state::verify_artifact(*value, nullptr);
  if (!verify_state::is_success(state)) return std::unexpected(verification_failed(verify_state::name(kind), state));
  if (auto ok = enforce_root(*value, c.root); !ok) return std::unexpected(std::move(ok.error()));
  json::Value line = json::Value::object();
  const std::optional<std::string> id = artifact_identifier(*value);
  line.set("artifact_id", id ? json::Value::string(*id) : json::Value());
  line.set("ok", json::Value::boolean(true));
  line.set("root", c.root ? json::Value::string(*c.root) : json::Value());
  return print_json_line(line);
}

}  // namespace varnel::cli
