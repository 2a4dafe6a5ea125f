#pragma once
// The canonicalisation entry of drift baselines: canonical JSON with its failure turned into the
// entry's own error.

#include <expected>
#include <string>

#include "core/error.h"
#include "platform/json/value.h"

namespace varnel::canonical {

// Canonical JSON text, or error::Error Canonicalization carrying the display text of the crypto error
// ("canonicalization error: serialization error: <writer's message>").
std::expected<std::string, error::Error> canonicalize(const json::Value& value);

}  // namespace varnel::canonical
