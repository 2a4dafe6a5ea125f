#pragma once
// The signable bytes of a typed v1 envelope: its wire form written as text and read back, so that the
// bytes are those a verifier holding only the JSON rebuilds, then the wire signing bytes of that value.

#include <expected>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::v1 {

// `wire` is the envelope's record writer's result. Fails with "serialize v1 artifact (wire)" around the
// writer's error, "reparse v1 artifact (wire)" around the reader's error (a payload nested too deep to
// read back), or "canonicalize v1 artifact".
std::expected<std::string, Error> typed_envelope_signable_bytes(const schemas::Written& wire, std::string_view domain);

}  // namespace varnel::v1
