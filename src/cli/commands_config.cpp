// config-identity, enforcement-projection and config-seal: the identity of a varnel.toml, the digest of
// its enforcing subset, and whether it is the body its activation sealed, all answered through the result
// envelope. They print digests, counts and fixed texts, never the configuration's content (the projection
// only when asked for), a path, a system error or a reader's message.

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "core/message.h"
#include "governance/config_identity.h"
#include "governance/enforcement_projection.h"
#include "governance/seal.h"
#include "platform/files.h"
#include "platform/json/reader.h"
#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/config_revision/active_config_revision_v1.h"

namespace varnel::cli {

namespace {

// Names the identity scheme: RFC 8785 over the converted TOML, with the config_version placeholder.
constexpr std::string_view kCanonicalizerVersion = "varnel.toml-jcs.v1";
constexpr std::string_view kIdentityFailed = "runtime configuration identity check failed";

CommandRefusal identity_refusal(config_identity::ConfigIdentityError e) {
  return {config_identity::error_name(e), std::string(kIdentityFailed)};
}


CommandRefusal projection_refusal() {
  return {"enforcement_projection_failed", "the enforcement projection could not be computed"};
}

json::Value text(std::string_view s) { return json::Value::string(std::string(s)); }

// config-seal. Each JSON input is named in its refusals by a fixed label, never by its path.
constexpr std::string_view kPointerLabel = "active_config_revision";
constexpr std::string_view kBundleLabel = "activation_bundle";
constexpr std::string_view kArtifactUnreadable = "artifact_unreadable";
constexpr std::string_view kArtifactMalformedJson = "artifact_malformed_json";
constexpr std::string_view kArtifactContractViolation = "artifact_contract_violation";
constexpr message::Pattern<1> kArtifactUnreadableMessage = "{} artifact could not be read";
constexpr message::Pattern<1> kArtifactMalformedJsonMessage = "{} artifact is not JSON";
constexpr message::Pattern<1> kArtifactContractViolationMessage = "{} artifact does not satisfy its generated contract";
constexpr std::string_view kSealFailed = "runtime configuration seal check failed";

// A pointer or bundle file read whole, as a JSON value, as its record. The file is opened as a file even
// when it is named "-", and read to its end without a size limit as every input file is, a pipe or
// device included (a directory cannot be read). Why it failed is dropped: the refusal says only which
// input failed at which stage.
template <class Record>
std::expected<Record, CommandRefusal> read_artifact(const Path& path, std::string_view label) {
  auto bytes = read_whole_input(path, files::kNoLimit);
  if (!bytes) {
    return std::unexpected(CommandRefusal{kArtifactUnreadable, message::fill(kArtifactUnreadableMessage, label)});
  }
  auto value = json::parse(*bytes);
  if (!value) {
    return std::unexpected(CommandRefusal{kArtifactMalformedJson, message::fill(kArtifactMalformedJsonMessage, label)});
  }
  auto record = Record::read_from_value(std::move(*value));
  if (!record) {
    return std::unexpected(
        CommandRefusal{kArtifactContractViolation, message::fill(kArtifactContractViolationMessage, label)});
  }
  return std::move(*record);
}

EnvelopeResult config_seal(const cmd::ConfigSeal& c) {
  auto config = read_config_bytes(c.config);
  if (!config) return std::move(config.error());
  auto pointer = read_artifact<schemas::ActiveConfigRevisionV1>(c.pointer, kPointerLabel);
  if (!pointer) return std::move(pointer.error());
  auto bundle = read_artifact<schemas::ActivationBundleV1>(c.bundle, kBundleLabel);
  if (!bundle) return std::move(bundle.error());

  // The refusal's detail is for diagnostics only: two different mismatches print the same line.
  auto sealed = seal::verify_seal(*config, *pointer, *bundle);
  if (!sealed) return CommandRefusal{outcome::name(sealed.error().code), std::string(kSealFailed)};

  json::Value result = json::Value::object();
  result.set("activation_bundle_sha256", text(sealed->activation_bundle_sha256));
  result.set("canonicalizer_version", text(kCanonicalizerVersion));
  result.set("config_revision_sha256", text(sealed->config_revision_sha256));
  result.set("effective_config_hash", text(sealed->effective_config_hash));
  result.set("ok", json::Value::boolean(true));
  result.set("raw_config_hash", text(sealed->raw_config_hash));
  result.set("revision_id", text(sealed->revision_id));
  return result;
}

}  // namespace

Outcome run(const cmd::ConfigIdentity& c) {
  auto bytes = read_config_bytes(c.input);
  if (!bytes) return emit_envelope(std::move(bytes.error()));
  auto identity = c.verify ? config_identity::verify_declared_config_identity(*bytes)
                           : config_identity::canonical_config_identity(*bytes);
  if (!identity) return emit_envelope(identity_refusal(identity.error()));

  json::Value result = json::Value::object();
  result.set("ok", json::Value::boolean(true));
  result.set("canonicalizer_version", text(kCanonicalizerVersion));
  result.set("canonical_sha256", text(identity->canonical_sha256));
  result.set("raw_sha256", text(identity->raw_sha256));
  result.set("declared_config_version",
             identity->declared_config_version ? text(*identity->declared_config_version) : json::Value::null());
  return emit_envelope(std::move(result));
}

Outcome run(const cmd::EnforcementProjection& c) {
  namespace ep = enforcement_projection;
  auto bytes = read_config_bytes(c.input);
  if (!bytes) return emit_envelope(std::move(bytes.error()));
  // The declared version is never compared here.
  auto identity = config_identity::canonical_config_identity(*bytes);
  if (!identity) return emit_envelope(identity_refusal(identity.error()));
  auto rules = ep::ConfigPathRuleSet::shipped();
  if (!rules) {
    return emit_envelope(
        CommandRefusal{"shipped_rule_catalog_invalid", "the embedded configuration-path rule catalog did not parse"});
  }
  auto digest = ep::enforcement_config_hash(identity->canonical_json, *rules);
  if (!digest) return emit_envelope(projection_refusal());

  json::Value result = json::Value::object();
  result.set("ok", json::Value::boolean(true));
  result.set("canonicalizer_version", text(kCanonicalizerVersion));
  result.set("enforcement_config_hash", text(*digest));
  result.set("effective_config_hash", text(identity->canonical_sha256));
  result.set("raw_config_hash", text(identity->raw_sha256));
  result.set("enforcement_rule_count", json::Value::unsigned_integer(rules->get().enforcement_count()));
  result.set("declared_rule_count", json::Value::unsigned_integer(rules->get().size()));
  if (c.show_projection) {
    auto projection = ep::projection(identity->canonical_json, *rules, true);
    if (!projection) return emit_envelope(projection_refusal());
    result.set("projection", json::Value::string(std::move(*projection)));
  }
  return emit_envelope(std::move(result));
}

Outcome run(const cmd::ConfigSeal& c) { return emit_envelope(config_seal(c)); }

}  // namespace varnel::cli
