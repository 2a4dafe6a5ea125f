/*
 * Turns raw bytes into a JSON value through the strict reader, flattening the reader's error into
 * plain text.
 */
#include "report/parse_artifact.h"

#include "platform/json/reader.h"

namespace varnel::receipt_record::report {

std::expected<json::Value, std::string> parse_artifact(std::string_view bytes) {
  auto value = json::parse_strict(bytes);
  if (!value) return std::unexpected(value.error().to_string());
  return std::move(*value);
}

}  // namespace varnel::receipt_record::report
