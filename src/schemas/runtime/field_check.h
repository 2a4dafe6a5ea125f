#pragma once
// Field formats: member readers with a fixed syntax. Each keeps the member's text exactly as read, so
// a record written back (and hashed) carries the same text. A value that is not a JSON string is an
// invalid type expecting "a string"; the `_opt` forms read JSON null as none.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas::field_check {

inline constexpr std::string_view kIsoMicrosPattern =
    R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
inline constexpr std::string_view kNonCanonicalBase64 = "base64 must use canonical padded standard spelling";

// The tests on a text alone.
bool is_sha256_hex(std::string_view text) noexcept;
bool is_u64_string(std::string_view text) noexcept;
bool is_ts_iso_micros(std::string_view text) noexcept;
bool is_b64_fixed_len(std::string_view text, std::size_t decoded_length) noexcept;
// Canonical padded standard base64, or the message ("invalid standard base64: <reason>" or the
// canonical-spelling message).
CheckResult check_b64(std::string_view text);

// Messages quoting the offending text.
std::string sha256_hex_message(std::string_view text);
std::string u64_string_message(std::string_view text);
std::string ts_iso_micros_message(std::string_view text);
std::string b64_fixed_len_message(std::string_view text, std::size_t decoded_length);
std::string pinned_literal_message(std::string_view text, std::string_view literal);

// Member readers.
Read<std::string> sha256_hex(json::Value v, Source src = Source::Direct);
Read<std::string> u64_string(json::Value v, Source src = Source::Direct);
Read<std::string> ts_iso_micros(json::Value v, Source src = Source::Direct);
Read<std::string> b64(json::Value v, Source src = Source::Direct);
Read<std::string> b64_fixed_len(json::Value v, std::size_t decoded_length, Source src = Source::Direct);
Read<std::string> pinned_literal(json::Value v, std::string_view literal, Source src = Source::Direct);

Read<std::optional<std::string>> sha256_hex_opt(json::Value v, Source src = Source::Direct);
Read<std::optional<std::string>> u64_string_opt(json::Value v, Source src = Source::Direct);
Read<std::optional<std::string>> ts_iso_micros_opt(json::Value v, Source src = Source::Direct);
Read<std::optional<std::string>> b64_opt(json::Value v, Source src = Source::Direct);

}  // namespace varnel::schemas::field_check
