// canonicalize, hash, schema-version and drift-baseline-canonicalize: the platform's canonical bytes and
// digests from the one implementation.

#include "artifacts/receipt_record.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/output.h"
#include "core/crypto.h"
#include "governance/drift_baseline.h"
#include "platform/hex.h"

namespace varnel::cli {
Outcome run(const cmd::Canonicalize& c) {
  files::InputBytes bytes;
  auto doc = read_json_document(c.input, bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto text = crypto::canonical_json(*doc);
  if (!text) return std::unexpected(Error::from(text.error()));
  text->push_back('\n');
  write_stdout(*text);
  return ExitStatus::Success;
}

Outcome run(const cmd::Hash& c) {
  if (c.artifact) {
    auto value = read_json(c.input);
    if (!value) return std::unexpected(std::move(value.error()));
    // The digest a witness countersigns; the prefix goes before whatever text is answered.
    auto hash = receipt_record::verified_hash(*value, receipt_record::WitnessReceipts::Accepted);
    if (!hash) return std::unexpected(std::move(hash.error()));
    print_text_line("sha256:" + *hash);
    return ExitStatus::Success;
  }
  files::InputBytes bytes;
  auto doc = read_json_document(c.input, bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto digest = crypto::canonical_json_sha256(*doc);
  if (!digest) return std::unexpected(Error::from(digest.error()));
  print_text_line("sha256:" + hex::encode(*digest));
  return ExitStatus::Success;
}

Outcome run(const cmd::DriftBaselineCanonicalize& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  // The text is of the document as read, not of a record written back, and the digest is of that text.
  auto validated = baseline::validate_baseline_artifact(*value);
  if (!validated) return std::unexpected(Error("invalid drift baseline: " + validated.error().to_string()));
  json::Value result = json::Value::object();
  result.set("canonical_json", json::Value::string(std::move(validated->canonical_json)));
  result.set("sha256", json::Value::string(std::move(validated->sha256)));
  return print_json_line(result);
}

Outcome run(const cmd::SchemaVersion& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  const json::Value* version = value->find("schema_version");
  print_text_line(version != nullptr && version->is_string() ? std::string_view(version->as_string()) : "unknown");
  return ExitStatus::Success;
}

}  // namespace varnel::cli
