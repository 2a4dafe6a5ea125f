// canonicalize, hash, schema-version and drift-baseline-canonicalize: the platform's canonical bytes and
// digests from the one implementation.

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "core/crypto.h"

namespace varnel::cli {

Outcome run(const cmd::Canonicalize& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  return print_json_line(*value);
}

Outcome run(const cmd::Hash& c) {
  // The witnessed-artifact digest needs artifact verification, which this build does not have yet.
  if (c.artifact) return std::unexpected(not_available("hash --artifact"));
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  auto text = crypto::canonical_json(*value);
  if (!text) return std::unexpected(Error::from(text.error()));
  print_text_line("sha256:" + crypto::sha256_hex(*text));
  return ExitStatus::Success;
}

Outcome run(const cmd::DriftBaselineCanonicalize&) {
  return std::unexpected(not_available("drift-baseline-canonicalize"));
}

Outcome run(const cmd::SchemaVersion& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  const json::Value* version = value->find("schema_version");
  print_text_line(version != nullptr && version->is_string() ? std::string_view(version->as_string()) : "unknown");
  return ExitStatus::Success;
}

}  // namespace varnel::cli
