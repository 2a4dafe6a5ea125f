#pragma once
// The one reader of JSON text whose bytes decide a verification report: the artifact, the trust-anchor
// manifest and key registry bytes, and the verification context.

#include <expected>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::receipt_record::report {

// The strict reader (at most 2 MiB, no repeated member name, nothing after the value); the error is
// the reader's text with its position.
std::expected<json::Value, std::string> parse_artifact(std::string_view bytes);

}  // namespace varnel::receipt_record::report
