#pragma once
// The expected root of `verify --root` and `verify-chain --root`: an artifact's identifier compared
// with the root given, byte for byte.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json/value.h"

namespace varnel::cli {

inline constexpr std::string_view kRootMismatch = "root artifact id mismatch";

// The object's `artifact_id` when present, else its `id`; only a string counts (a present `artifact_id`
// of another type does not fall back to `id`).
std::optional<std::string> artifact_identifier(const json::Value& artifact);

// Without a root, success; with one, the artifact's identifier must equal it, else "root artifact id
// mismatch".
std::expected<void, Error> enforce_root(const json::Value& artifact, const std::optional<std::string>& root);

}  // namespace varnel::cli
