#pragma once
// The identity of a varnel.toml configuration: its canonical JSON form (RFC 8785), the SHA-256 of that
// form and of the raw bytes, and the version the file declares for itself in [lineage] config_version.
// The canonical form is always computed with that member set to "sha256:pending", so a file can carry
// the digest of its own canonical form. Pure functions: no files, clock or global state.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::config_identity {

struct ConfigIdentity {
  std::string canonical_json;    // "lineage.config_version" reads "sha256:pending"
  std::string canonical_sha256;  // bare lowercase hex of the canonical text's bytes
  std::string raw_sha256;        // bare lowercase hex of the input bytes as given
  std::optional<std::string> declared_config_version;
};

// A bare code; the order is interface (the command line prints the code's name from the table below).
enum class ConfigIdentityError : std::uint8_t {
  InvalidUtf8,
  TomlParse,
  UnsupportedDatetime,
  IntegerOutOfRange,
  NonFiniteFloat,
  Canonicalize,
  MissingLineageConfigVersion,
  ConfigHashMismatch,
};

inline constexpr std::array<std::string_view, 8> kConfigIdentityErrorNames = {
    "invalid_utf8",     "toml_parse",   "unsupported_datetime",           "integer_out_of_range",
    "non_finite_float", "canonicalize", "missing_lineage_config_version", "config_hash_mismatch",
};

constexpr std::string_view error_name(ConfigIdentityError e) noexcept {
  return kConfigIdentityErrorNames[static_cast<std::size_t>(e)];
}

inline constexpr std::string_view kPlaceholder = "sha256:pending";
// Integers beyond this magnitude do not survive a trip through a double.
inline constexpr std::int64_t kJsonSafeIntegerBound = 9007199254740991;
// Tables and arrays nested deeper than this are refused as a TOML reading failure: the reader and the
// conversion recurse once per level, and no configuration comes near it.
inline constexpr std::size_t kMaxTomlNesting = 1000;

std::expected<ConfigIdentity, ConfigIdentityError> canonical_config_identity(std::string_view bytes);

// canonical_config_identity, then the declared version must read "sha256:" and the canonical digest.
std::expected<ConfigIdentity, ConfigIdentityError> verify_declared_config_identity(std::string_view bytes);

// Steps of the embedded-metrics rule, exposed for their tests.

// Removes every object member named "generated_at", at any depth; true when one was removed.
bool strip_generated_at_json(json::Value& value);

// Every number must be JSON-safe: an integer within +/-(2^53 - 1), or a finite fraction or exponent.
std::expected<void, ConfigIdentityError> validate_json_safe_numbers(const json::Value& value);

// Compact JSON with sorted members and ASCII-only strings, numbers as their text.
void write_python_json(const json::Value& value, std::string& out);
// `text` must be valid UTF-8.
void write_python_json_string(std::string_view text, std::string& out);

}  // namespace varnel::config_identity
