// The configuration identity: any bytes give an identity or an error code, and the canonical form of
// an identity is canonical JSON (where it is shallow enough for the JSON reader).

#include "governance/config_identity.h"
#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

using namespace varnel;

VARNEL_FUZZ_ENTRY(config_identity) {
  const std::string_view text = fuzz::text_of(data, size);
  (void)config_identity::verify_declared_config_identity(text);
  auto identity = config_identity::canonical_config_identity(text);
  if (!identity) return 0;
  fuzz::require(identity->canonical_sha256.size() == 64 && identity->raw_sha256.size() == 64, "digests are hex");
  auto value = json::parse(identity->canonical_json);
  if (!value && value.error().message.starts_with("recursion limit")) return 0;
  fuzz::require(value.has_value(), "the canonical form is JSON");
  auto canonical = json::write_canonical(*value);
  fuzz::require(canonical.has_value() && *canonical == identity->canonical_json, "the canonical form is canonical");
  return 0;
}
