#pragma once
// What the verifier is told from outside about the situation an artifact must hold in: the expected
// deployment scope, the time of verification, the lowest acceptable key registry version, an expected
// artifact hash and optional lineage records. Trust roots never come through here: the command layer
// adds the manifest, its pin and the key registry to the borrowed form.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"

namespace varnel::receipt_record::report {

inline constexpr std::string_view kInvalidContext = "invalid verification context: ";
inline constexpr std::string_view kNowNotDecimal = "now_ns must be decimal nanoseconds";
inline constexpr std::string_view kNowOutOfRange = "now_ns out of range";

// The borrowed form the report builder reads. It lives no longer than the owned context and the
// command layer's input buffers it points into.
struct VerificationContext {
  std::optional<u128> now_ns;
  std::optional<std::string_view> trust_anchor_manifest;  // the manifest's bytes
  std::optional<std::string_view> manifest_pin;           // as given: not trimmed, not case-folded
  std::optional<std::string_view> key_registry;           // the registry's bytes
  std::optional<std::string_view> expected_tenant;
  std::optional<std::string_view> expected_deployment;
  std::optional<std::string_view> expected_environment;
  std::optional<std::string_view> expected_hash;
  std::optional<std::string_view> private_evidence_key;  // the command line never supplies one
  std::uint64_t registry_min_version = 0;
  const json::Value* lineage = nullptr;  // none when null

  // Whether any of the four scope inputs is present.
  bool has_scope_input() const noexcept {
    return key_registry || expected_tenant || expected_deployment || expected_environment;
  }
};

// The context file's content, every member optional; the empty context when no file is given.
struct OwnedVerificationContext {
  std::optional<std::string> expected_tenant;
  std::optional<std::string> expected_deployment;
  std::optional<std::string> expected_environment;
  std::optional<std::string> now_ns;  // unparsed until as_context
  std::uint64_t registry_min_version = 0;
  std::optional<std::string> expected_hash;
  std::optional<json::Value> lineage;

  VARNEL_RECORD(OwnedVerificationContext);
  static constexpr auto describe() {
    using T = OwnedVerificationContext;
    using namespace schemas;
    return record("OwnedVerificationContext", optional<&T::expected_tenant>("expected_tenant"),
                  optional<&T::expected_deployment>("expected_deployment"),
                  optional<&T::expected_environment>("expected_environment"), optional<&T::now_ns>("now_ns"),
                  defaulted<&T::registry_min_version, codec::strict_integer<std::uint64_t>>("registry_min_version"),
                  optional<&T::expected_hash>("expected_hash"), optional<&T::lineage>("lineage"));
  }
  friend bool operator==(const OwnedVerificationContext&, const OwnedVerificationContext&) = default;

  // The file's bytes, read strictly (a parse error is returned as the reader gave it), then as an object
  // or the short array form; reading errors are "invalid verification context: <message>".
  static std::expected<OwnedVerificationContext, std::string> from_json(std::string_view bytes);

  // The borrowed form, with `now_ns` parsed; manifest, pin, registry and evidence key absent.
  std::expected<VerificationContext, std::string> as_context() const;
};

}  // namespace varnel::receipt_record::report
