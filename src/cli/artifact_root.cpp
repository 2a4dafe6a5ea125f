// An artifact's identifier (`artifact_id`, else `id`) and its check against the root given to --root.

#include "cli/artifact_root.h"

namespace varnel::cli {

std::optional<std::string> artifact_identifier(const json::Value& artifact) {
  const json::Value* id = artifact.find("artifact_id");
  if (id == nullptr) id = artifact.find("id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return id->as_string();
}

std::expected<void, Error> enforce_root(const json::Value& artifact, const std::optional<std::string>& root) {
  if (!root) return {};
  if (artifact_identifier(artifact) != *root) return std::unexpected(Error(std::string(kRootMismatch)));
  return {};
}

}  // namespace varnel::cli
