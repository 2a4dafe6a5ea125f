/*
 * Chains writing, reparsing and domain-tagged signing bytes, stopping at the first failure.
 */
#include "attestation/v1/signable.h"

#include "core/v1.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace varnel::v1 {

std::expected<std::string, Error> typed_envelope_signable_bytes(const schemas::Written& wire, std::string_view domain) {
  if (!wire) return std::unexpected(Error::wrap_text("serialize v1 artifact (wire)", wire.error()));
  // Signing the reparsed value, not the writer's own, gives numbers the form any reader of the
  // text obtains.
  auto reparsed = json::parse(json::write_compact(*wire));
  if (!reparsed) return std::unexpected(Error::wrap_text("reparse v1 artifact (wire)", reparsed.error().to_string()));
  return wire_signing_bytes(*reparsed, domain);
}

}  // namespace varnel::v1
