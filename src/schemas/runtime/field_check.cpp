// Field formats: the tests on a text (SHA-256 hex, u64 strings, ISO timestamps with microseconds, base64,
// pinned literals), their messages and the member readers built on them.

#include "schemas/runtime/field_check.h"

#include <utility>

#include "platform/base64.h"
#include "platform/unicode.h"

namespace varnel::schemas::field_check {
namespace {

// Reads string members whose syntax is fixed. A reader moves the string out of the JSON value or
// fails with the invalid-type error, runs one test on the text, then returns that text unchanged
// or an error message. The tests depend on their arguments alone and share no state, so they can
// also be called without a reader. The optional readers handle null first and pass other values to
// the plain ones.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The 6-bit value of a standard base64 symbol, or -1.
int b64_symbol(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A string's text, or the invalid-type error.
Read<std::string> take_string(json::Value&& v, Source src) {
  // The error is built while v still holds its value; the string is moved out only once its kind
  // is known.
  if (!v.is_string()) return std::unexpected(msg::invalid_type(v, src, expecting::kString));
  return std::move(v.as_string());
}

// The test runs only on a string and the message is built only after a failed test, so a wrong
// JSON kind keeps its own error. Both calls finish before this returns, which is why callers may
// pass lambdas that capture by reference.
template <class Test, class Message>
Read<std::string> formatted(json::Value&& v, Source src, Test test, Message message) {
  Read<std::string> text = take_string(std::move(v), src);
  if (text && !test(*text)) return std::unexpected(message(*text));
  return text;
}

template <class Reader>
Read<std::optional<std::string>> optional_of(json::Value&& v, Source src, Reader reader) {
  // Null is a successful read that holds no text, distinct from a failed read.
  if (v.is_null()) return std::optional<std::string>();
  Read<std::string> text = reader(std::move(v), src);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

bool is_sha256_hex(std::string_view text) noexcept {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Uppercase A to F fails, so a digest has one accepted spelling.
    if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

bool is_u64_string(std::string_view text) noexcept {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  // "0" passes while "00" and "07" fail, giving each number a single spelling.
  if (text.size() > 1 && text.front() == '0') return false;
  // Twenty digits fit only up to 18446744073709551615; equal lengths compare as text.
  return text.size() < 20 || text <= "18446744073709551615";
}

bool is_ts_iso_micros(std::string_view text) noexcept {
  // Here d stands for a digit and other characters for themselves. Ranges are not tested, so month
  // 13 passes. Keep the shape in step with kIsoMicrosPattern, which the message quotes.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !is_digit(text[i]) : text[i] != kShape[i]) return false;
  }
  return true;
}

bool is_b64_fixed_len(std::string_view text, std::size_t decoded_length) noexcept {
  const std::size_t length = text.size();
  if (length == 0 || length % 4 != 0) return false;
  std::size_t padding = 0;
  // The length is at least 4 here, so length - 2 is in range and data keeps at least two
  // characters. A third "=" would stay in data and fail the symbol test.
  if (text[length - 1] == '=') padding = text[length - 2] == '=' ? 2 : 1;
  const std::string_view data = text.substr(0, length - padding);
  for (char c : data) {
    if (b64_symbol(c) < 0) return false;
  }
  if (padding > 0) {
    // The bits after the last whole byte must be zero ("+" and "/" never qualify).
    const int unused_bits_mask = padding == 1 ? 0x3 : 0xF;
    // "QQ==" passes because Q is 16, whose low four bits are zero; "QR==" fails because R is 17.
    if ((b64_symbol(data.back()) & unused_bits_mask) != 0) return false;
  }
  // Four symbols carry three bytes, less one for each "=": 44 characters with one "=" give 44 / 4
  // * 3 - 1 = 32.
  return length / 4 * 3 - padding == decoded_length;
}

CheckResult check_b64(std::string_view text) {
  auto decoded = base64::decode(text);
  if (!decoded) return std::unexpected("invalid standard base64: " + decoded.error().to_string());
  // Encoding the bytes again and comparing rejects text that decodes but is spelled differently
  // from the encoder's output.
  if (base64::encode(*decoded) != text) return std::unexpected(std::string(kNonCanonicalBase64));
  return {};
}

std::string sha256_hex_message(std::string_view text) {
  return "value " + unicode::quoted(text) + " is not a 64-char lowercase-hex SHA-256 digest";
}

std::string u64_string_message(std::string_view text) {
  return "value " + unicode::quoted(text) + " is not a canonical decimal u64 string";
}

std::string ts_iso_micros_message(std::string_view text) {
  std::string s = "iso_micros value " + unicode::quoted(text) + " does not match ADR-0004 regex ";
  return s.append(kIsoMicrosPattern);
}

std::string b64_fixed_len_message(std::string_view text, std::size_t decoded_length) {
  return "value " + unicode::quoted(text) + " must base64-decode to " + std::to_string(decoded_length) + " bytes";
}

std::string pinned_literal_message(std::string_view text, std::string_view literal) {
  return "value " + unicode::quoted(text) + " must equal pinned literal " + unicode::quoted(literal);
}

Read<std::string> sha256_hex(json::Value v, Source src) {
  return formatted(std::move(v), src, is_sha256_hex, sha256_hex_message);
}

Read<std::string> u64_string(json::Value v, Source src) {
  return formatted(std::move(v), src, is_u64_string, u64_string_message);
}

Read<std::string> ts_iso_micros(json::Value v, Source src) {
  return formatted(std::move(v), src, is_ts_iso_micros, ts_iso_micros_message);
}

Read<std::string> b64(json::Value v, Source src) {
  Read<std::string> text = take_string(std::move(v), src);
  if (!text) return text;
  // The check chooses between two messages itself, so its error is forwarded instead of going
  // through formatted.
  if (CheckResult ok = check_b64(*text); !ok) return std::unexpected(std::move(ok.error()));
  return text;
}

Read<std::string> b64_fixed_len(json::Value v, std::size_t decoded_length, Source src) {
  return formatted(
      std::move(v), src, [&](std::string_view t) { return is_b64_fixed_len(t, decoded_length); },
      [&](std::string_view t) { return b64_fixed_len_message(t, decoded_length); });
}

Read<std::string> pinned_literal(json::Value v, std::string_view literal, Source src) {
  return formatted(
      std::move(v), src, [&](std::string_view t) { return t == literal; },
      [&](std::string_view t) { return pinned_literal_message(t, literal); });
}

Read<std::optional<std::string>> sha256_hex_opt(json::Value v, Source src) {
  return optional_of(std::move(v), src, sha256_hex);
}

Read<std::optional<std::string>> u64_string_opt(json::Value v, Source src) {
  return optional_of(std::move(v), src, u64_string);
}

Read<std::optional<std::string>> ts_iso_micros_opt(json::Value v, Source src) {
  return optional_of(std::move(v), src, ts_iso_micros);
}

Read<std::optional<std::string>> b64_opt(json::Value v, Source src) { return optional_of(std::move(v), src, b64); }

}  // namespace varnel::schemas::field_check
