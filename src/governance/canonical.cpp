/*
 * Canonicalises a JSON value through the crypto layer and turns a failure into an error carrying
 * its text.
 */
#include "governance/canonical.h"

#include "core/crypto.h"

namespace varnel::canonical {

std::expected<std::string, error::Error> canonicalize(const json::Value& value) {
  auto text = crypto::canonical_json(value);
  if (!text) return std::unexpected(error::Error::canonicalization(text.error().to_string()));
  return std::move(*text);
}

}  // namespace varnel::canonical
