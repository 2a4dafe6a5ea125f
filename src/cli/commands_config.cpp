// config-identity and enforcement-projection: the identity of a varnel.toml and the digest of its
// enforcing subset, both answered through the result envelope. They print digests and counts, never the
// configuration's content (the projection only when asked for). config-seal is not in this build yet.

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "verify/config_identity.h"
#include "verify/enforcement_projection.h"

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

Outcome run(const cmd::ConfigSeal&) { return std::unexpected(not_available("config-seal")); }

}  // namespace varnel::cli
