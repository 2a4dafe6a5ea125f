#pragma once
// A deployment for the report tests: a pinned trust-anchor manifest with a binding-signer anchor, an
// interim key registry signed by that signer which publishes the artifact key for one scope, and the
// context that names that scope inside the registry's window.

#include <cstdlib>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/writer.h"
#include "report/verification_context.h"
#include "trust/interim_key_registry.h"
#include "trust/trust_anchor_build.h"
#include "trust/trust_keys.h"

namespace varnel::report_test {

// The fixtures are made by the code under test's neighbours; one that cannot be made ends the program
// (the benchmarks use them too, without a test framework).
inline void fixture_made(bool made) {
  if (!made) std::abort();
}

using trust_test::key_of;
using trust_test::pub;
using trust_test::pub_b64;

inline const crypto::SigningKey kManifestKey = key_of(60);
inline const crypto::SigningKey kBindingSigner = key_of(61);
inline const crypto::SigningKey kWitnessKey = key_of(62);
inline const crypto::SigningKey kArtifactKey = key_of(63);

// The manifest bytes: manifest, witness and binding-signer anchors unless others are given.
inline std::string manifest_bytes(std::vector<trust_anchor::TrustAnchor> anchors = {}) {
  using trust_anchor::AnchorRole;
  if (anchors.empty()) {
    anchors = {trust_anchor_build::anchor(AnchorRole::Manifest, pub(kManifestKey), false),
               trust_anchor_build::anchor(AnchorRole::Witness, pub(kWitnessKey), true),
               trust_anchor_build::anchor(AnchorRole::BindingSigner, pub(kBindingSigner), false)};
  }
  auto sealed = trust_anchor_build::seal(std::move(anchors), kManifestKey);
  fixture_made(sealed.has_value());
  auto bytes = trust_anchor_build::stable_manifest_bytes(*sealed);
  fixture_made(bytes.has_value());
  return *bytes;
}

// One registry entry for `key`, window [1000, 9000], scoped to t1/d1/prod.
inline json::Value registry_entry(const crypto::SigningKey& key) {
  return json::Value::object({
      {"signing_key_id", json::Value::string(v1::key_id_from_bytes(pub(key)))},
      {"public_key", json::Value::string(pub_b64(key))},
      {"not_before_ns", json::Value::string("1000")},
      {"not_after_ns", json::Value::string("9000")},
      {"tenant_id", json::Value::string("t1")},
      {"deployment_id", json::Value::string("d1")},
      {"environment", json::Value::string("prod")},
      {"status", json::Value::string("active")},
  });
}

// An unsigned registry of version 3, window [100, 200], publishing the artifact key.
inline json::Value registry_body() {
  return json::Value::object({
      {"schema", json::Value::string(std::string(interim_key_registry::kRegistrySchema))},
      {"artifact_type", json::Value::string("interim_key_registry")},
      {"version", json::Value::integer(3)},
      {"minted_at_ns", json::Value::string("50")},
      {"not_before_ns", json::Value::string("100")},
      {"not_after_ns", json::Value::string("200")},
      {"entries", json::Value::array({registry_entry(kArtifactKey)})},
  });
}

// The registry's bytes, signed by `signer`.
inline std::string registry_bytes(json::Value body = registry_body(),
                                  const crypto::SigningKey& signer = kBindingSigner) {
  const auto preimage = interim_key_registry::signing_preimage(body);
  fixture_made(preimage.has_value());
  const crypto::Signature s = signer.sign(*preimage);
  body.set("signature",
           json::Value::object({
               {"algorithm", json::Value::string("Ed25519")},
               {"domain_separator", json::Value::string(std::string(interim_key_registry::kRegistrySchema))},
               {"public_key", json::Value::string(pub_b64(signer))},
               {"signature", json::Value::string(base64::encode(s.data(), s.size()))},
           }));
  return json::write_compact(body);
}

// Inputs of one run, owned here; context() borrows them.
struct Deployment {
  std::optional<std::string> manifest = manifest_bytes();
  std::optional<std::string> pin = crypto::sha256_hex(*manifest);
  std::optional<std::string> registry = registry_bytes();
  receipt_record::report::OwnedVerificationContext owned{"t1", "d1", "prod", "150", 0, std::nullopt, std::nullopt};

  receipt_record::report::VerificationContext context() const {
    auto context = owned.as_context();
    fixture_made(context.has_value());
    if (manifest) context->trust_anchor_manifest = *manifest;
    if (pin) context->manifest_pin = *pin;
    if (registry) context->key_registry = *registry;
    return *context;
  }
};

}  // namespace varnel::report_test
